// Properties on fingers made by the synthetic generator: impressions of one
// finger match its template, impressions of other fingers do not.
#include "fptestutil.h"

#include <vector>

namespace {
constexpr int kFirstFinger = 40;  // not among the committed images
constexpr int kFingers = 8;
constexpr int kImpressions = 5;   // 0..2 enrol, 3..4 verify
}

class TestFpSynthetic : public QObject {
    Q_OBJECT

private:
    std::vector<std::vector<Block>> m_features;  // empty block when GetTz refused
    std::vector<Template> m_templates;
    std::vector<bool> m_enrolled;

private slots:
    void initTestCase()
    {
        for (int f = 0; f < kFingers; ++f) {
            const fpsynth::Finger finger(kFirstFinger + f);
            std::vector<Block> blocks;
            for (int k = 0; k < kImpressions; ++k) {
                const fpsynth::Image img = finger.impression(k);
                unsigned char out[256];
                Block b{};
                if (GetTz(img.pixels.data(), out) == 1)
                    std::copy(out, out + 128, b.begin());
                blocks.push_back(b);
            }
            Template t{};
            const int q = GetMB3(blocks[0].data(), blocks[1].data(), blocks[2].data(), t.data());
            m_features.push_back(blocks);
            m_templates.push_back(t);
            m_enrolled.push_back(q >= 20);
        }
    }

    void generatorIsDeterministic()
    {
        const fpsynth::Finger a(7), b(7);
        QVERIFY(a.impression(2).pixels == b.impression(2).pixels);
        QVERIFY(a.impression(2).pixels != a.impression(3).pixels);
        QVERIFY(a.impression(0).pixels != fpsynth::Finger(8).impression(0).pixels);
        QVERIFY(a.ridgePeriod() > 6.0f && a.ridgePeriod() < 7.5f);
    }

    void everyImpressionGivesAFeature()
    {
        int made = 0;
        for (const auto &blocks : m_features)
            for (const Block &b : blocks)
                made += b[0] == 5 ? 1 : 0;
        QCOMPARE(made, kFingers * kImpressions);
    }

    void sameFingerMatches()
    {
        int enrolled = 0, matched = 0, tried = 0;
        for (int f = 0; f < kFingers; ++f) {
            if (!m_enrolled[f])
                continue;
            ++enrolled;
            for (int k = 3; k < kImpressions; ++k) {
                ++tried;
                matched += VerifyFingerPrint(m_features[f][k].data(), m_templates[f].data(), 3, 0);
            }
        }
        QCOMPARE(enrolled, kFingers);
        qInfo("%d of %d genuine attempts matched at level 3", matched, tried);
        // A rare miss is a false non-match, not a fault; most must match.
        QVERIFY2(matched * 10 >= tried * 9, qPrintable(QStringLiteral("%1 of %2").arg(matched).arg(tried)));
    }

    void otherFingersDoNotMatch()
    {
        int falseMatches = 0, attempts = 0;
        for (int f = 0; f < kFingers; ++f)
            for (int g = 0; g < kFingers; ++g) {
                if (f == g || !m_enrolled[f])
                    continue;
                for (int k = 0; k < kImpressions; ++k) {
                    ++attempts;
                    falseMatches += VerifyFingerPrint(m_features[g][k].data(), m_templates[f].data(), 3, 0);
                }
            }
        // The false-match rate itself is measured by fpbench over thousands of
        // pairs; here a handful of fingers must not come anywhere near 1 %.
        qInfo("%d false matches in %d attempts at level 3", falseMatches, attempts);
        QVERIFY2(falseMatches * 100 <= attempts, qPrintable(QString::number(falseMatches)));
    }
};

QTEST_APPLESS_MAIN(TestFpSynthetic)
#include "tst_fpsynthetic.moc"
