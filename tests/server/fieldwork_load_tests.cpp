// Concurrent sample-list uploads, blank respondents and key-code requests on one project:
// no lost row, no respondent id twice, no key code twice.
#include "fieldwork_testsupport.h"

#include <QSet>

#include <atomic>
#include <thread>

using namespace fieldworktest;

namespace {

// Adds nothing to FieldworkTest; the empty subclass gives the parameterised suite its own name for
// the instantiation below.
class FieldworkLoad : public FieldworkTest
{};

TEST_P(FieldworkLoad, ConcurrentUploadsAndKeyCodesLoseNothing)
{
    QString company;
    const QByteArray token = newCompany(QStringLiteral("load"), &company);
    const QString pid = newProject(token, company);
    const QString sidA = newSolicitor(token, pid, QStringLiteral("A"));
    const QString sidB = newSolicitor(token, pid, QStringLiteral("B"));

    // Worked count: 8 clients × 12 rounds × (25 uploaded rows + 2 blank respondents) gives the
    // 2592 sample rows expected after all threads join.
    constexpr int kClients = 8;
    constexpr int kRounds = 12;
    constexpr int kRowsPerUpload = 25;
    // Worker threads only count failures here, and the count is checked once after every thread
    // has joined.
    std::atomic<int> errors{0};
    // The vector is sized before any thread starts, so it never reallocates, and each thread
    // appends only to its own slot codes[c], so no lock is needed.
    std::vector<QStringList> codes(kClients);
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c) {
        threads.emplace_back([&, c] {
            // Odd clients write to solicitor B and even ones to A, so four threads contend on each
            // solicitor.
            const QString sid = c % 2 ? sidB : sidA;
            for (int round = 0; round < kRounds; ++round) {
                QByteArray csv = "First Name,Memo\r\n";
                for (int i = 0; i < kRowsPerUpload; ++i)
                    csv += "C" + QByteArray::number(c) + "R" + QByteArray::number(round) + ",m"
                           + QByteArray::number(i) + "\r\n";
                const TReply up =
                    server().upload(QStringLiteral("SetDataSet"), "sid=" + sid,
                                    QStringLiteral("SampleList"), pid + ".csv", csv, token);
                if (up.text() != QLatin1String("TRUE"))
                    ++errors;
                const QString first = server()
                                          .function(QStringLiteral("dbfAddDummySamples"),
                                                    pid + ';' + sid + ";2", token)
                                          .text();
                // The answer is the first of the two new respondent ids; toInt gives 0 for a
                // non-number, so any refusal counts as an error.
                if (first.toInt() <= 0)
                    ++errors;
                // A random solicitor code (reserved) and a respondent's individual code.
                const QString solCode =
                    server()
                        .function(QStringLiteral("dbfKeyCode"), pid + ';' + sid + ";0;;12", token)
                        .text();
                // Passing the blank respondent's id instead of 0 asks for that respondent's own
                // code; both requests ask for length 12, which is checked below.
                const QString respCode =
                    server()
                        .function(QStringLiteral("dbfKeyCode"),
                                  pid + ';' + sid + ';' + first + ";;12", token)
                        .text();
                if (solCode.size() != 12 || respCode.size() != 12)
                    ++errors;
                codes[c] << solCode << respCode;
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(errors.load(), 0);

    QSet<QString> rids, allCodes;
    int rowCount = 0;
    for (const QString &sid : {sidA, sidB}) {
        for (const QString &line :
             rows(QStringLiteral("dbfSampleList"), pid + ';' + sid, token, {"RID", "KeyCode"})) {
            ++rowCount;
            rids.insert(line.section(u'|', 0, 0));
            const QString kc = line.section(u'|', 1);
            // Rows without a key code are skipped, so only respondents that were given one count.
            if (!kc.isEmpty())
                allCodes.insert(kc.toUpper());
        }
    }
    EXPECT_EQ(rowCount, kClients * kRounds * (kRowsPerUpload + 2));
    EXPECT_EQ(rids.size(), rowCount);
    // 8 × 12 = 96, one respondent code per round; the test expects the solicitor codes not to show
    // in the sample rows.
    EXPECT_EQ(allCodes.size(), kClients * kRounds); // one per round's respondent
    QSet<QString> handed;
    int handedCount = 0;
    for (const QStringList &list : codes)
        for (const QString &code : list) {
            ++handedCount;
            handed.insert(code.toUpper());
        }
    // Codes are upper-cased before comparing, so two codes that differ only in letter case count
    // as a duplicate.
    EXPECT_EQ(handed.size(), handedCount) << "a key code was handed out twice";
}

// Runs every test of the suite once per storage backend.
INSTANTIATE_TEST_SUITE_P(Storage, FieldworkLoad, BothBackends(), BackendName);

} // namespace
