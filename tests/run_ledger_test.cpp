// The ledger's text: what it writes, read back, and what it refuses.
#include "ledger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Builds a ledger of two entries, checks its exact text, reads that text back, and then feeds the
// reader damaged variants of it, each of which must be refused.
TEST(Ledger, TextReadsBackAndRefusesWhatIsNoLedger) {
    Ledger ledger;
    LedgerEntry a;
    a.path = "chars/kfm/kfm.cns";
    a.original = {0x0123456789abcdefull, 120};
    a.written = {0xfedcba9876543210ull, 118};
    a.factors = "0.8 hyper=0.5";
    a.date = "2027-01-03T20:00:00Z";
    LedgerEntry b = a;
    b.path = "chars/a b/x.zss";
    b.becoming_set = true;
    b.becoming = {1, 2};
    // Given out of path order on purpose: the text expected below lists "chars/a b" before
    // "chars/kfm".
    ledger.entries = {a, b};
    const std::string text = ledger_text(ledger);
    EXPECT_EQ(text,
              "hitscale ledger 1\n"
              "chars/a b/x.zss\t0123456789abcdef:120\tfedcba9876543210:118\t0000000000000001:2\t0.8 hyper=0.5\t"
              "2027-01-03T20:00:00Z\n"
              "chars/kfm/kfm.cns\t0123456789abcdef:120\tfedcba9876543210:118\t-\t0.8 hyper=0.5\t2027-01-03T20:00:00Z\n");
    Ledger read;
    std::string error;
    ASSERT_TRUE(read_ledger_text(text, read, error)) << error;
    EXPECT_EQ(ledger_text(read), text);
    // {1, 2} is only the state b is becoming, so b knows it and a, whose field is "-", does not.
    EXPECT_TRUE(read.find("chars/a b/x.zss")->holds_known({1, 2}));
    EXPECT_FALSE(read.find("chars/kfm/kfm.cns")->holds_known({1, 2}));
    // The header line is 18 bytes, so substr(18) repeats both entries and gives each path twice;
    // cutting one byte drops the final line end.
    const std::vector<std::string> bad_texts = {std::string(), text.substr(0, text.size() - 1), "hitscale ledger 2\n",
                                                text + text.substr(18), "hitscale ledger 1\nx\t1:2\t-\t-\t1\td\n"};
    for (const std::string &bad : bad_texts) {
        Ledger none;
        EXPECT_FALSE(read_ledger_text(bad, none, error)) << bad;
    }
}
