#pragma once
// The RC2 block cipher (64-bit blocks, variable key and effective key
// length), enough for the day counters' CBC encipherment.
#include <QByteArray>
#include <array>
#include <cstdint>

class Rc2 {
public:
    // `effectiveBits` 1..1024; the key 1..128 bytes.
    Rc2(const QByteArray &key, int effectiveBits);
    void encryptBlock(const uint8_t in[8], uint8_t out[8]) const;
    void decryptBlock(const uint8_t in[8], uint8_t out[8]) const;

    // CBC with a zero vector and PKCS #5 padding.
    QByteArray encryptCbc(const QByteArray &plain) const;
    // False when the length is not whole blocks or the padding is not sound.
    bool decryptCbc(const QByteArray &cipher, QByteArray &plain) const;

private:
    std::array<uint16_t, 64> m_k{};
};
