// The four exports on their documented cases, on committed synthetic images.
#include "fptestutil.h"
#include "fp_core.h"

#include <QThread>
#include <algorithm>
#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <random>
#include <thread>
#include <vector>

// Qt Test runs initTestCase first, which fills m_f1 and m_f2; the other slots rely on those blocks
// and change copies, never the members, so they do not depend on each other's order. A slot with a
// matching _data function runs once for each row of it. Every block is 128 bytes: tag, record
// count, quality and checksum, then records of 4 bytes.
class TestTessFpDll : public QObject {
    Q_OBJECT

private:
    // Finger 1: impressions 0..2 enrol, 3 is live. Finger 2 is someone else.
    Block m_f1[4];
    Block m_f2[4];

    // Enrols from the first three blocks of the array and leaves f[3] out, so that a later
    // comparison with it uses an impression the template has not seen. A result under 20 aborts
    // the whole program through qFatal, because the tests built on the template would mean
    // nothing.
    Template enrolled(const Block *f)
    {
        Template t{};
        if (GetMB3(f[0].data(), f[1].data(), f[2].data(), t.data()) < 20)
            qFatal("enrolment of a test finger failed");
        return t;
    }

    // A block of a committed impression, possibly altered so that the matcher
    // meets unusual sets: "f1_2" is finger 1, impression 2; a suffix "/3" keeps
    // the first 3 records, "+152" turns every direction by 152 degrees (so
    // that directions reach 511), ">40" moves every record 40 grid units to
    // the right (partly beyond the grid) and "x2" repeats the first 15 records.
    Block alteredBlock(const QString &recipe) const
    {
        // The recipe is read by position: one digit at index 1 and one at index 3, with the
        // operation starting at index 4. Any finger digit other than 1 selects finger 2, and the
        // impression must be 0 to 3.
        const int finger = recipe[1].digitValue(), impression = recipe[3].digitValue();
        Block b = finger == 1 ? m_f1[impression] : m_f2[impression];
        const QString op = recipe.mid(4);
        int n = b[1];
        if (op.startsWith(QLatin1Char('/'))) {
            n = op.mid(1).toInt();
            b[1] = static_cast<unsigned char>(n);
            // Clears the dropped records so that the tail is zero, as in a block from GetTz. For
            // "/3" that is 124 - 12 = 112 bytes from offset 16. The count must not exceed 31, or
            // the length would go negative.
            std::memset(b.data() + 4 + 4 * n, 0, 124 - 4 * n);
        } else if (op.startsWith(QLatin1Char('+'))) {
            for (int k = 0; k < n; ++k) {
                unsigned char *r = b.data() + 4 + 4 * k;
                // A direction has 9 bits: the top bit of the third byte counts 256 and the fourth
                // byte holds the rest. 300 + 152 = 452 is stored as a set top bit and 196. The low
                // 7 bits, which hold the record's kind, are kept. The largest extracted direction,
                // 359, becomes 511, the most that 9 bits can hold.
                const int d = (r[2] >> 7) * 256 + r[3] + op.mid(1).toInt();
                r[2] = static_cast<unsigned char>((r[2] & 0x7F) | ((d >> 8) << 7));
                r[3] = static_cast<unsigned char>(d);
            }
        } else if (op.startsWith(QLatin1Char('>'))) {
            for (int k = 0; k < n; ++k)
                b[4 + 4 * k] = static_cast<unsigned char>(b[4 + 4 * k] + op.mid(1).toInt());
        } else if (op == QLatin1String("x2")) {
            // At most 31 records fit behind the 4 header bytes, so 15 is the largest number that
            // can be doubled. The 30 records then end at byte 124, and the last 4 bytes are
            // cleared.
            n = std::min(n, 15);
            std::memcpy(b.data() + 4 + 4 * n, b.data() + 4, 4 * n);
            b[1] = static_cast<unsigned char>(2 * n);
            std::memset(b.data() + 4 + 8 * n, 0, 124 - 8 * n);
        }
        // Without a fresh checksum the matcher would refuse the altered block outright, and the
        // alteration itself would never be tested.
        resetChecksum(b);
        return b;
    }

    // "t1" is the enrolment of finger 1, "a|b" the template of two blocks.
    Template templateFrom(const QString &recipe)
    {
        if (recipe == QLatin1String("t1"))
            return enrolled(m_f1);
        if (recipe == QLatin1String("t2"))
            return enrolled(m_f2);
        // Both halves are joined directly, without GetMB3, so a template can hold blocks that
        // enrolment would refuse, such as "f1_0/2" with two records.
        const QStringList halves = recipe.split(QLatin1Char('|'));
        return templateOf(alteredBlock(halves[0]), alteredBlock(halves[1]));
    }

private slots:
    // Features are extracted once and shared by the tests. An unreadable image or a refused
    // extraction stops the program in the helpers, so later slots can take all eight blocks as
    // valid.
    void initTestCase()
    {
        for (int k = 0; k < 4; ++k) {
            m_f1[k] = featureOf(loadImage(QStringLiteral("f1_%1.pgm").arg(k)));
            m_f2[k] = featureOf(loadImage(QStringLiteral("f2_%1.pgm").arg(k)));
        }
    }

    // Rows count downwards in an image, so y2 = 5 is "down" and gives 90 degrees: angles grow
    // clockwise as seen on the screen.
    void directions_data()
    {
        QTest::addColumn<int>("x2");
        QTest::addColumn<int>("y2");
        QTest::addColumn<int>("expected");
        QTest::newRow("right") << 5 << 0 << 0;
        QTest::newRow("down") << 0 << 5 << 90;
        QTest::newRow("left") << -5 << 0 << 180;
        QTest::newRow("up") << 0 << -5 << 270;
        QTest::newRow("down right") << 5 << 5 << 45;
        QTest::newRow("up right") << 5 << -5 << 315;
        QTest::newRow("up left") << -5 << -5 << 225;
        QTest::newRow("steep") << 1 << 50 << 89;
        // The exact angle here is about 89.05 degrees, yet 90 is expected: beyond its last step
        // the table goes straight to vertical. The row above, at about 88.85, still rounds to 89.
        QTest::newRow("steeper than the table") << 1 << 60 << 90;
        QTest::newRow("same point") << 0 << 0 << 90;
    }

    void directions()
    {
        QFETCH(int, x2);
        QFETCH(int, y2);
        QFETCH(int, expected);
        QCOMPARE(tessfp::PointDirection(0, 0, x2, y2), expected);
        // The same offset from another origin must give the same angle, so only the difference
        // between the points may count.
        QCOMPARE(tessfp::PointDirection(10, 20, 10 + x2, 20 + y2), expected);
    }

    void meanDirectionAndRoots()
    {
        // The mean must follow the shorter arc across 0: a plain average of 350 and 10 would give
        // 180, the opposite direction. Halves are dropped, so 90 and 181 give 135, and 359 and 0
        // give 359.
        QCOMPARE(tessfp::MeanDirection(350, 10), 0);
        QCOMPARE(tessfp::MeanDirection(10, 350), 0);
        QCOMPARE(tessfp::MeanDirection(90, 181), 135);
        QCOMPARE(tessfp::MeanDirection(359, 0), 359);
        QCOMPARE(tessfp::IntSqrt(-4), 0);
        QCOMPARE(tessfp::IntSqrt(15), 3);
        QCOMPARE(tessfp::IntSqrt(16), 4);
        // 46340 squared is 2147395600, while 46341 squared no longer fits an int, so a root search
        // that squares its candidates in int would overflow here.
        QCOMPARE(tessfp::IntSqrt(INT_MAX), 46340);
        QCOMPARE(tessfp::TableAtan(1e9f), 90);
        QCOMPARE(tessfp::TableAtan(-1.0f), -45);
        // The tangent has no finite value at 90 and 270 degrees; the table holds 100 and -100 in
        // its place.
        QCOMPARE(tessfp::TableTan(90), 100.0f);
        QCOMPARE(tessfp::TableTan(270), -100.0f);
        QCOMPARE(tessfp::TableSin(-90), -1.0f);
        // Angles are not wrapped: 800 degrees equals 80, whose sine is about 0.98, but the lookup
        // gives 0.
        QCOMPARE(tessfp::TableSin(800), 0.0f);  // beyond one turn
    }

    // Compares the precomputed lookups with the direct calculation for all 131 x 131 offsets. A
    // distance of 0 also stands for out of reach: (39, 52) gives 65, (65, 5) gives 65 after
    // rounding down, but (50, 50) has a root of 70 and gives 0.
    void matcherLookupsAgreeWithGeometry()
    {
        for (int dx = -65; dx <= 65; ++dx)
            for (int dy = -65; dy <= 65; ++dy) {
                const int d = tessfp::IntSqrt(dx * dx + dy * dy);
                QCOMPARE(tessfp::ReachDistance(dx, dy), d <= 65 ? d : 0);
                QCOMPARE(tessfp::ReachDirection(dx, dy), tessfp::PointDirection(3, 4, 3 + dx, 4 + dy));
            }
    }

    void exportsByName()
    {
        // Loads the library at run time as a host program would, so an export whose name was
        // mangled or left out fails here even though the directly linked calls work. RTLD_NOW
        // makes unresolved symbols fail at this point too.
        void *lib = dlopen(TESSFP_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(lib, dlerror());
        for (const char *name : {"GetFpVersion", "GetTz", "GetMB3", "VerifyFingerPrint"})
            QVERIFY2(dlsym(lib, name), name);
        auto version = reinterpret_cast<int (*)(char *)>(dlsym(lib, "GetFpVersion"));
        // GetFpVersion writes 100 bytes whatever the length of its text, so a smaller buffer would
        // be overrun.
        char buf[100];
        QCOMPARE(version(buf), 1);
        dlclose(lib);
    }

    void versionText()
    {
        char buf[120];
        std::memset(buf, '#', sizeof buf);
        QCOMPARE(GetFpVersion(buf), 1);
        // "TessFpDll V5.42 Date:2007年12月14日" in GBK.
        const QByteArray expected("TessFpDll V5.42 Date:2007\xC4\xEA" "12\xD4\xC2" "14\xC8\xD5");
        // The literal is split before 12 and 14 because a hex escape in C++ takes in all the hex
        // digits that follow it. The comparison reads buf up to its first zero byte.
        QCOMPARE(QByteArray(buf), expected);
        QCOMPARE(buf[expected.size()], '\0');
        for (int i = 100; i < 120; ++i)
            QCOMPARE(buf[i], '#');  // exactly 100 bytes written
        QCOMPARE(GetFpVersion(nullptr), 0);
    }

    void refusedImages_data()
    {
        QTest::addColumn<QByteArray>("image");
        QTest::newRow("all white") << QByteArray(30400, char(255));
        QTest::newRow("all black") << QByteArray(30400, char(0));
        QTest::newRow("uniform grey") << QByteArray(30400, char(128));
        // Whole rows alternate between white and black, so a check of contrast alone would let
        // this image pass.
        QByteArray stripes(30400, char(255));
        for (int i = 0; i < 30400; ++i)
            if ((i / 152) % 2)
                stripes[i] = 0;  // full contrast but no finger structure
        QTest::newRow("row stripes") << stripes;
        const fpsynth::Image f = loadImage(QStringLiteral("f1_0.pgm"));
        // Copies 70 x 80 pixels of a good print onto a light background. The ridges stay sharp,
        // but they cover 5,600 of 30,400 pixels, so the refusal has to come from the area.
        QByteArray corner(30400, char(240));
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 70; ++x)
                corner[y * 152 + x] = char(f.pixels[(y + 60) * 152 + x + 40]);
        QTest::newRow("sharp but small finger") << corner;
    }

    void refusedImages()
    {
        QFETCH(QByteArray, image);
        const QByteArray before = image;
        unsigned char out[300];
        // The filler shows exactly what a refusal writes: the first 256 bytes must become zero and
        // the 44 behind them must keep 0xAB.
        std::memset(out, 0xAB, sizeof out);
        QCOMPARE(GetTz(reinterpret_cast<const unsigned char *>(image.constData()), out), 0);
        for (int i = 0; i < 256; ++i)
            QCOMPARE(int(out[i]), 0);
        for (int i = 256; i < 300; ++i)
            QCOMPARE(int(out[i]), 0xAB);
        QCOMPARE(image, before);
    }

    // GetTz answers 0 for a refusal whatever the reason, so this test calls ExtractFeature to see
    // which reason was given. It passes a 128-byte buffer, the size of the block without the zero
    // half that GetTz adds.
    void uniformAndSmallFingerAreTooLittleFinger()
    {
        unsigned char out[128];
        const std::vector<unsigned char> white(30400, 255);
        QCOMPARE(tessfp::ExtractFeature(white.data(), out), tessfp::kTooLittleFinger);
        // The left third of a good finger image only.
        fpsynth::Image img = loadImage(QStringLiteral("f1_0.pgm"));
        for (int y = 0; y < 200; ++y)
            for (int x = 50; x < 152; ++x)
                img.pixels[y * 152 + x] = 240;
        QCOMPARE(tessfp::ExtractFeature(img.pixels.data(), out), tessfp::kTooLittleFinger);
    }

    void featureBlockLayout_data()
    {
        QTest::addColumn<QString>("file");
        for (const char *f : {"f1_0.pgm", "f1_1.pgm", "f1_2.pgm", "f1_3.pgm", "f2_0.pgm", "f2_3.pgm"})
            QTest::newRow(f) << QString::fromLatin1(f);
    }

    void featureBlockLayout()
    {
        QFETCH(QString, file);
        const fpsynth::Image img = loadImage(file);
        // Extraction gets a copy, so that the comparison after the call can show that the input
        // was left alone.
        std::vector<unsigned char> image = img.pixels;
        unsigned char out[256];
        std::memset(out, 0xAB, sizeof out);
        QCOMPARE(GetTz(image.data(), out), 1);
        QCOMPARE(image, img.pixels);
        QCOMPARE(int(out[0]), 5);
        const int n = out[1];
        // 31 records of 4 bytes behind the 4-byte header fill the 128 bytes exactly.
        QVERIFY(n >= 1 && n <= 31);
        QVERIFY(out[2] >= 20 && out[2] <= 100);
        QVERIFY(tessfp::BlockChecksumOk(out));
        for (int k = 0; k < n; ++k) {
            const unsigned char *r = out + 4 + 4 * k;
            QVERIFY(r[0] >= 3 && r[0] <= 77);
            QVERIFY(r[1] >= 3 && r[1] <= 104);
            // The third byte of a record packs two things: the kind, 1 or 2, in its low two bits
            // and the direction's 256 in the top bit. The five bits between them must be zero.
            QVERIFY((r[2] & 3) == 1 || (r[2] & 3) == 2);
            QCOMPARE(r[2] & 0x7C, 0);
            QVERIFY(((r[2] >> 7) * 256 + r[3]) < 360);
            if (k > 0)  // found row by row from the top
                QVERIFY(r[1] >= r[1 - 4]);
        }
        // The zeros run from the last record to byte 255, so they cover the unused records and the
        // whole second half of the output.
        for (int i = 4 + 4 * n; i < 256; ++i)
            QCOMPARE(int(out[i]), 0);
        unsigned char again[256];
        QCOMPARE(GetTz(image.data(), again), 1);
        QCOMPARE(std::memcmp(out, again, 256), 0);
    }

    void templateKeepsTwoBestByQuality()
    {
        // Three copies of one impression are sure to match each other, so quality alone decides
        // which two are kept.
        Block a = m_f1[0], b = m_f1[0], c = m_f1[0];
        a[2] = 30;
        b[2] = 50;
        c[2] = 40;
        resetChecksum(a);
        resetChecksum(b);
        resetChecksum(c);
        const Block a0 = a;
        Template t{};
        // The result is the mean quality of the two kept blocks, (50 + 40) / 2 = 45. The better
        // block, b, goes into the first half and c into the second.
        QCOMPARE(GetMB3(a.data(), b.data(), c.data(), t.data()), 45);
        QCOMPARE(std::memcmp(t.data(), b.data(), 128), 0);
        QCOMPARE(std::memcmp(t.data() + 128, c.data(), 128), 0);
        QVERIFY(a == a0);  // inputs are never reordered in place
    }

    void templateRefusals_data()
    {
        QTest::addColumn<int>("damage");
        QTest::newRow("best block has 9 minutiae") << 0;
        QTest::newRow("kept block with tag 4") << 1;
        QTest::newRow("kept block quality 19") << 2;
        QTest::newRow("three different fingers") << 3;
        QTest::newRow("kept block with a kind 3 record") << 4;
    }

    void templateRefusals()
    {
        QFETCH(int, damage);
        Block b[3] = {m_f1[0], m_f1[1], m_f1[2]};
        switch (damage) {
        case 0:
            // Nine records end at byte 40 and the remaining 88 bytes are cleared. Quality 100
            // makes this block the best of the three; with a lower one it might be dropped and its
            // short count never noticed.
            b[0][1] = 9;
            std::memset(b[0].data() + 4 + 36, 0, 128 - 40);
            b[0][2] = 100;
            break;
        case 1:
            // The damaged block needs a high quality to be among the two kept.
            b[1][0] = 4;
            b[1][2] = 100;
            break;
        case 2:
            // All three blocks get 19, one below the limit, so no choice of two can avoid it.
            for (Block &x : b)
                x[2] = 19;
            break;
        case 3:  // the two best come from different fingers
            b[0][2] = 100;
            b[1] = m_f2[0];
            b[1][2] = 99;
            b[2][2] = 1;
            break;
        case 4:
            b[0][2] = 100;
            // Offset 4 + 2 is the third byte of the first record. The mask keeps the direction bit
            // and puts in 3, a kind that extraction does not produce.
            b[0][4 + 2] = static_cast<unsigned char>((b[0][4 + 2] & 0x80) | 3);
            break;
        }
        // The checksums are made valid again so that each refusal comes from the damage under test
        // and not from a wrong sum.
        for (Block &x : b)
            resetChecksum(x);
        Template t;
        // The filler is neither zero nor a valid block, so the loop at the end proves that a
        // refusal clears the whole template.
        t.fill(0xCD);
        QCOMPARE(GetMB3(b[0].data(), b[1].data(), b[2].data(), t.data()), 0);
        for (unsigned char v : t)
            QCOMPARE(int(v), 0);
    }

    void genuineAndImpostor()
    {
        const Template t1 = enrolled(m_f1);
        const Template t2 = enrolled(m_f2);
        QCOMPARE(VerifyFingerPrint(m_f1[3].data(), t1.data(), 3, 0), 1);
        QCOMPARE(VerifyFingerPrint(m_f2[3].data(), t2.data(), 3, 0), 1);
        // Impostors are tried in both directions, including the impressions that were used to
        // enrol the other finger.
        for (int k = 0; k < 4; ++k) {
            QCOMPARE(VerifyFingerPrint(m_f2[k].data(), t1.data(), 3, 0), 0);
            QCOMPARE(VerifyFingerPrint(m_f1[k].data(), t2.data(), 3, 0), 0);
        }
    }

    void levelsAndFlags()
    {
        const Template t1 = enrolled(m_f1);
        const Template t2 = enrolled(m_f2);
        // The halves come from different fingers, so this template has a strong and a weak half
        // for the live blocks of either finger.
        const Template mixed = templateOf(m_f2[0], m_f1[1]);
        const Block *features[] = {&m_f1[3], &m_f2[3], &m_f1[0], &m_f2[2]};
        for (const Template *t : {&t1, &t2, &mixed})
            for (const Block *f : features) {
                const int score = tessfp::MatchTemplateScore(t->data(), f->data());
                // Level n asks for a score of at least 10 * n: a score of 32 passes levels 1 to 3
                // and fails 4 and 5.
                for (int level = 1; level <= 5; ++level)
                    QCOMPARE(VerifyFingerPrint(f->data(), t->data(), level, 0), score >= 10 * level ? 1 : 0);
                const int at3 = VerifyFingerPrint(f->data(), t->data(), 3, 0);
                // A level outside 1 to 5 has to act as level 3, the extremes of int included, and
                // no value of the flags may change the answer.
                for (int level : {0, 6, -1, 100, INT_MIN, INT_MAX})
                    QCOMPARE(VerifyFingerPrint(f->data(), t->data(), level, 0), at3);
                for (int flags : {1, -1, 0x10, INT_MAX})
                    QCOMPARE(VerifyFingerPrint(f->data(), t->data(), 3, flags), at3);
            }
    }

    // Scores that the matcher gave when these pairs were first recorded: a
    // faster matcher must reproduce them exactly. "template" is the score of
    // the template against the live block, "first half" the score of the
    // template's first half against it and "live first" the score of the live
    // block against the second half.
    void recordedScores_data()
    {
        QTest::addColumn<QString>("templ");
        QTest::addColumn<QString>("live");
        QTest::addColumn<int>("templateScore");
        QTest::addColumn<int>("firstHalf");
        QTest::addColumn<int>("liveFirst");
        QTest::newRow("genuine") << "t1" << "f1_3" << 100 << 100 << 100;
        QTest::newRow("impostor") << "t1" << "f2_3" << 2 << 2 << 1;
        QTest::newRow("impostor, other way") << "t2" << "f1_0" << 0 << 0 << 3;
        // The first half belongs to the other finger and scores 2, yet the template scores 100: a
        // weak first half must not hide a good second one.
        QTest::newRow("second half chosen") << "f2_0|f1_1" << "f1_3" << 100 << 2 << 100;
        QTest::newRow("partial blocks a") << "f1_0/12|f1_1" << "f1_3/6" << 50 << 32 << 50;
        QTest::newRow("partial blocks b") << "f1_2/9|f2_0" << "f1_3/10" << 51 << 51 << 0;
        QTest::newRow("partial blocks c") << "f1_2/9|f2_0" << "f1_3/6" << 18 << 18 << 0;
        // The template scores 74 with nothing from its first half, while the live block against
        // the second half gives 92. The order of the arguments therefore matters, and a faster
        // matcher must not swap them.
        QTest::newRow("partial blocks d") << "f1_2/9|f2_0" << "f2_3/8" << 74 << 0 << 92;
        QTest::newRow("partial blocks e") << "f1_1|f1_0/8" << "f1_3/6" << 50 << 50 << 35;
        QTest::newRow("shifted live") << "f2_0/10|f2_1" << "f2_3>6" << 100 << 79 << 100;
        QTest::newRow("shifted half") << "f2_2>12|f1_0" << "f1_3/6" << 32 << 0 << 31;
        QTest::newRow("three live minutiae") << "f1_0|f1_1" << "f1_2/3" << 11 << 11 << 0;
        QTest::newRow("two minutiae each") << "f1_0/2|f1_1/2" << "f1_3/2" << 0 << 0 << 0;
        QTest::newRow("directions up to 511") << "f1_0+152|f1_1" << "f1_3+152" << 100 << 100 << 2;
        QTest::newRow("directions up to 511, one side") << "f1_1+152|f2_1" << "f1_3" << 3 << 0 << 1;
        QTest::newRow("beyond the grid") << "f1_0>40|f1_1>40" << "f1_3" << 100 << 100 << 100;
        QTest::newRow("every minutia twice") << "f1_0x2|f2_0" << "f1_3x2" << 100 << 100 << 0;
    }

    void recordedScores()
    {
        QFETCH(QString, templ);
        QFETCH(QString, live);
        QFETCH(int, templateScore);
        QFETCH(int, firstHalf);
        QFETCH(int, liveFirst);
        const Template t = templateFrom(templ);
        const Block f = alteredBlock(live);
        // MatchTemplateScore sees both halves, while the two MatchScore calls pin down one half
        // each, so a change in score can be traced to a half and to an argument order.
        QCOMPARE(tessfp::MatchTemplateScore(t.data(), f.data()), templateScore);
        QCOMPARE(tessfp::MatchScore(t.data(), f.data()), firstHalf);
        QCOMPARE(tessfp::MatchScore(f.data(), t.data() + 128), liveFirst);
        for (int level = -1; level <= 6; ++level)
            QCOMPARE(VerifyFingerPrint(f.data(), t.data(), level, 0),
                     templateScore >= tessfp::LevelThreshold(level) ? 1 : 0);
    }

    void checksumOffByOneNeverMatches()
    {
        const Template t = enrolled(m_f1);
        // Shows first that the undamaged block matches at the lowest level; the zeros below can
        // then only come from the checksum.
        QCOMPARE(VerifyFingerPrint(m_f1[3].data(), t.data(), 1, 0), 1);
        for (int delta : {1, -1}) {
            Block f = m_f1[3];
            // The cast wraps within the byte, so 255 + 1 becomes 0 and the sum is wrong in both
            // directions whatever its value.
            f[3] = static_cast<unsigned char>(f[3] + delta);
            QVERIFY(!tessfp::BlockChecksumOk(f.data()));
            for (int level = -1; level <= 6; ++level)
                QCOMPARE(VerifyFingerPrint(f.data(), t.data(), level, 0), 0);
        }
        // The template made from the same impression does not rescue it either.
        Block f = m_f1[0];
        f[3] ^= 1;
        const Template self = templateOf(m_f1[0], m_f1[0]);
        QCOMPARE(VerifyFingerPrint(f.data(), self.data(), 1, 0), 0);
    }

    void damagedTemplateHalves_data()
    {
        QTest::addColumn<bool>("first");
        QTest::addColumn<bool>("second");
        QTest::addColumn<int>("expected");
        QTest::newRow("first half damaged") << true << false << 1;
        QTest::newRow("second half damaged") << false << true << 1;
        QTest::newRow("both damaged") << true << true << 0;
    }

    void damagedTemplateHalves()
    {
        QFETCH(bool, first);
        QFETCH(bool, second);
        QFETCH(int, expected);
        Template t = enrolled(m_f1);
        // The first half is damaged in a record, with its checksum byte left as it was; the second
        // half is damaged in the checksum byte itself. In either case the other half must still be
        // enough for a match.
        if (first)
            t[10] ^= 0x40;
        if (second)
            t[128 + 3] += 1;
        const Template before = t;
        QCOMPARE(VerifyFingerPrint(m_f1[3].data(), t.data(), 3, 0), expected);
        if (expected == 0)
            for (int level = -1; level <= 6; ++level)
                QCOMPARE(VerifyFingerPrint(m_f1[3].data(), t.data(), level, 0), 0);
        // The template must stay as it was, damage included: verification does not repair or clear
        // a bad half.
        QVERIFY(t == before);
    }

    void undecodableBlocksNeverMatch_data()
    {
        // A count of -1 leaves the block's own count in place. A count of 32 would put the end of
        // the records at byte 132, past the 128 bytes of the block.
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("kind");
        QTest::newRow("n = 0") << 0 << 5 << 1;
        QTest::newRow("n = 32") << 32 << 5 << 1;
        QTest::newRow("n = 255") << 255 << 5 << 1;
        QTest::newRow("tag 4") << -1 << 4 << 1;
        QTest::newRow("record of kind 3") << -1 << 5 << 3;
        QTest::newRow("record of kind 0") << -1 << 5 << 0;
    }

    void undecodableBlocksNeverMatch()
    {
        QFETCH(int, count);
        QFETCH(int, tag);
        QFETCH(int, kind);
        Block f = m_f1[0];
        if (count >= 0)
            f[1] = static_cast<unsigned char>(count);
        f[0] = static_cast<unsigned char>(tag);
        // Changes the third record, at offset 14, so a decoder that checked just the first record
        // would miss it. Kind 1 stands for leaving the record alone.
        if (kind != 1)
            f[4 + 4 * 2 + 2] = static_cast<unsigned char>((f[4 + 4 * 2 + 2] & 0x80) | kind);
        resetChecksum(f);
        // Confirms that the checksum holds, so the refusals below come from the contents. The
        // block is then tried as the live side, as both template halves and in MatchScore
        // directly.
        QVERIFY(tessfp::BlockChecksumOk(f.data()));
        const Template self = templateOf(m_f1[0], m_f1[0]);
        QCOMPARE(VerifyFingerPrint(m_f1[0].data(), self.data(), 1, 0), 1);
        QCOMPARE(VerifyFingerPrint(f.data(), self.data(), 1, 0), 0);
        const Template bad = templateOf(f, f);
        QCOMPARE(VerifyFingerPrint(m_f1[0].data(), bad.data(), 1, 0), 0);
        QCOMPARE(tessfp::MatchScore(f.data(), m_f1[0].data()), 0);
    }

    void minutiaeBeyondTheGridAreHarmless()
    {
        // A block with a valid checksum whose records point far outside the grid.
        Block f = m_f1[0];
        for (int k = 0; k < f[1]; ++k) {
            // With at most 31 records the column stays within 200 to 230 and fits the byte.
            // Together with row 255 this lies far outside the 3 to 77 and 3 to 104 that extraction
            // gives.
            f[4 + 4 * k] = static_cast<unsigned char>(200 + k);
            f[4 + 4 * k + 1] = 255;
            f[4 + 4 * k + 3] = 255;
            f[4 + 4 * k + 2] |= 0x80;  // direction 511
        }
        resetChecksum(f);
        const Template t = templateOf(f, m_f1[0]);
        for (int level = 1; level <= 5; ++level) {
            // The answers are not compared: the calls have to return without touching memory
            // outside the matcher's tables. The score of the block against itself is checked
            // afterwards and may not exceed 100.
            VerifyFingerPrint(f.data(), t.data(), level, 0);
            VerifyFingerPrint(m_f1[0].data(), t.data(), level, 0);
        }
        QCOMPARE(tessfp::MatchScore(f.data(), f.data()) <= 100, true);
    }

    void nullArgumentsAreRefused()
    {
        const Template t = enrolled(m_f1);
        unsigned char out[256];
        // Each call has a single null argument and is otherwise valid, so a refusal can come from
        // nothing else.
        QCOMPARE(GetTz(nullptr, out), 0);
        QCOMPARE(GetTz(loadImage(QStringLiteral("f1_0.pgm")).pixels.data(), nullptr), 0);
        QCOMPARE(GetMB3(nullptr, m_f1[1].data(), m_f1[2].data(), out), 0);
        QCOMPARE(GetMB3(m_f1[0].data(), m_f1[1].data(), m_f1[2].data(), nullptr), 0);
        QCOMPARE(VerifyFingerPrint(nullptr, t.data(), 3, 0), 0);
        QCOMPARE(VerifyFingerPrint(m_f1[3].data(), nullptr, 3, 0), 0);
    }

    void severalThreadsAtOnce()
    {
        const fpsynth::Image images[2] = {loadImage(QStringLiteral("f1_3.pgm")), loadImage(QStringLiteral("f2_3.pgm"))};
        const Template t = enrolled(m_f1);
        const int expected[2] = {1, 0};
        // The threads just count their failures here, and the test checks the total once they have
        // all ended, since a failing QCOMPARE would merely return from the lambda.
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int th = 0; th < 4; ++th)
            threads.emplace_back([&, th] {
                for (int round = 0; round < 6; ++round) {
                    // Neighbouring threads work on different images in the same round, so state
                    // shared between calls would show up as a wrong block or answer. Four threads
                    // of six rounds make 24 checks.
                    const int k = (th + round) % 2;
                    unsigned char out[256];
                    if (GetTz(images[k].pixels.data(), out) != 1
                        || std::memcmp(out, k == 0 ? m_f1[3].data() : m_f2[3].data(), 128) != 0
                        || VerifyFingerPrint(out, t.data(), 3, 0) != expected[k])
                        ++wrong;
                }
            });
        // Joining comes before reading the count and before the images and the template, which the
        // threads use by reference, go out of scope.
        for (auto &th : threads)
            th.join();
        QCOMPARE(wrong.load(), 0);
    }
};

QTEST_APPLESS_MAIN(TestTessFpDll)
#include "tst_tessfpdll.moc"
