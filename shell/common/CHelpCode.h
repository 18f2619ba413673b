#pragma once
// Help codes: the pinyin initials of a Chinese name, worked out from the
// characters' GBK byte codes. `IndexCode` reads a character's area-position
// code in GB2312 and covers both character levels (drug names);
// `GetHelpCode` reads ranges of the raw code (manufacturers, suppliers,
// clients, packaging rules). The class holds no state; one instance serves all.
#include <QString>

class CHelpCode {
public:
    // Initials of every character; a character outside GB2312's two levels
    // adds nothing, a single-byte character stays as it is.
    QString IndexCode(const QString &IndexTxt) const;
    // Initials by the raw-code ranges; "?" for an empty text and for
    // characters outside the ranges. A result that begins with a digit gets a
    // "?" in front, so the lookups search it as a help code, not as a code.
    QString GetHelpCode(const QString &text) const;
    // Initial of one character code: 0 to 255 for a single-byte character,
    // lead * 256 + trail - 65536 for a double-byte one.
    QString GetCode(int strAscii) const;

    // The 3008 initials of GB2312's level-2 characters in code order.
    static const QString &level2Table();
};

// The one shared instance.
const CHelpCode &gHelpCode();
