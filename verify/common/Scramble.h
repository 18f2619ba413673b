#pragma once
// The one byte that scrambles the queue tables and the fingerprint templates.
// Every reader and writer of those tables uses this header, so the stored
// values of both verification libraries can be found again.
constexpr unsigned char ScrambleByte = 0x6b;

// The attendance service's byte: every byte of a request and of a reply is
// combined with it. The service holds the same value; changing it here cuts
// every workstation off from the service.
constexpr unsigned char AttendProtocolByte = 0x5c;
