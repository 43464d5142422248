// The parser against its plain reference: real logs, edge-case streams and mutated sentences must
// leave both in the same state (framing, buffers, counts, every value), however the bytes are cut up.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "launcher/gps/nmea_parser.h"
#include "launcher/gps/tests/gps_test_util.h"
#include "launcher/gps/tests/nmea_reference.h"

using gpstest::NmeaReference;
using gpstest::StateDifference;
using gpstest::WithChecksum;

namespace {

// Runs the parser and its plain reference over the same input and reports the first place where
// their states differ as text, an empty string meaning that they agree. Compare gives both sides
// the same pieces and checks after each one, while CompareEveryCut first cuts only the parser's
// input and holds the result against a reference fed whole. The tests supply recorded logs,
// hand-made edge cases, randomly damaged logs, and bodies passed straight to the sentence methods.
// Within one comparison both objects live on from sentence to sentence, so what an earlier
// sentence left behind is compared too.
const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Feeds the stream to both in pieces of `piece` bytes (0: whole), comparing after each piece; returns
// the first difference with where it was seen.
std::string Compare(const std::string& stream, std::size_t piece) {
    CNmeaParser p;
    NmeaReference r;
    // One more than the length, so the loop takes the whole stream in a single pass.
    if (piece == 0) piece = stream.size() + 1;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        // The last piece is whatever remains: 10 bytes in pieces of 8 go in as 8 and then 2.
        std::size_t n = std::min(piece, stream.size() - at);
        p.ParseBytes(Bytes(stream) + at, n);
        r.ParseBytes(Bytes(stream) + at, n);
        // A piece may end in the middle of a sentence, so half-filled buffers have to match as
        // well as finished values. When a difference is reported, it arose within the last piece
        // before the byte count given.
        std::string d = StateDifference(p, r);
        if (!d.empty()) return d + " after byte " + std::to_string(at + n);
    }
    return {};
}

// Every cut of the stream into two pieces, and the stream one byte at a time.
std::string CompareEveryCut(const std::string& stream) {
    // The length itself is included, so the first and last rounds hand over one empty piece: 3
    // bytes are cut as 0+3, 1+2, 2+1 and 3+0. Each round parses the stream afresh, so the work
    // grows with the square of its length and the streams should stay short.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        CNmeaParser p;
        NmeaReference r;
        p.ParseBytes(Bytes(stream), cut);
        p.ParseBytes(Bytes(stream) + cut, stream.size() - cut);
        // The reference gets no cut, so a result that depends on where two pieces meet shows up as
        // a difference.
        r.ParseBytes(Bytes(stream), stream.size());
        std::string d = StateDifference(p, r);
        if (!d.empty()) return d + " cut at " + std::to_string(cut);
    }
    CNmeaParser p;
    NmeaReference r;
    // Here both sides take single bytes and are compared after each one, which covers the states
    // in mid-sentence that the checks at the end of the stream above do not see.
    for (unsigned char b : stream) {
        p.ProcessByte(b);
        r.ProcessByte(b);
        std::string d = StateDifference(p, r);
        if (!d.empty()) return d + " byte by byte";
    }
    return {};
}

// The NUL is added as a counted one-character string, because a "\0" inside a literal would end
// the text on conversion to std::string.
std::string Nul(const std::string& a, const std::string& b) { return a + std::string(1, '\0') + b; }

}  // namespace

TEST(NmeaReference, EveryTestLogInPiecesOfEverySize) {
    const auto logs = gpstest::NmeaLogs();
    // With no logs the loop would compare nothing and the test would pass.
    ASSERT_FALSE(logs.empty());
    for (const std::string& log : logs) {
        const std::string bytes = gpstest::ReadFile(log);  // headers, line ends and all
        for (std::size_t piece : {0, 1, 5, 8, 13, 64, 4096})
            EXPECT_EQ(Compare(bytes, piece), "") << log << " in pieces of " << piece;
    }
}

// Streams at the edges of the framing and of the field rules: each one is compared cut at every byte.
TEST(NmeaReference, EdgeStreams) {
    // The cases below build on this text's layout and its length of 64. The address and its comma
    // take 6 characters, leaving 58 of body, and substr(5) starts at that comma. In the case with
    // the comma as the 255th body byte, 254 - 64 + 6 gives 196 digits, so 58 + 196 = 254 bytes
    // stand before the comma. Changing this sentence's fields is fine as long as those sums still
    // hold.
    const std::string rmc = "GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W";
    const std::string gsv = "GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00";
    const std::string rmb = "GPRMB,A,0.66,L,003,004,4917.24,N,12309.57,W,001.3,052.5,000.5,V";
    const std::string longField(40, '7');
    struct Case {
        const char* name;
        std::string stream;
    } cases[] = {
        {"NUL ends the fields, not the sentence",
         WithChecksum(Nul("GPRMC,123519,A,4807.038,N", ",01131.000,E,022.4")) + "\r\n"},
        {"NUL inside a field", WithChecksum(Nul("GPGGA,1235", "19,4807.038,N,01131.000,E,1,08,0.9,545.4,M")) + "\r\n"},
        {"NUL after the address", WithChecksum(Nul("GPRMC", "X") + rmc.substr(5)) + "\r\n"},
        {"NUL first in the body, CR end", "$" + Nul("GPZDA,", "201530.00,04,07,2002") + "\r\n"},
        {"more fields than read", WithChecksum(gsv + ",1,2,3,4,5,6,7,8,9,10,11,12") + "\r\n"},
        {"GSA with every field",
         WithChecksum("GPGSA,A,3,01,02,03,04,05,06,07,08,09,10,11,12,1.5,0.9,1.2,extra") + "\r\n"},
        {"fields cut to the buffer",
         WithChecksum("GPGGA,123519" + longField + ",4807.038" + longField + ",N,0113" + longField + ",E,1,0812,0.9" +
                      longField + ",545.4" + longField) + "\r\n"},
        {"waypoints cut to their buffer, then shorter",
         WithChecksum("GPRMB,A,0.66,L," + longField + "," + longField + ",1,N") + WithChecksum(rmb) +
             WithChecksum("GPRMB,A,,R,x,,") + "\r\n"},
        {"numbers of every shape",
         WithChecksum("GPRMC,  1234,A,-inf,S,+-12.5e3,W,-nan,1e999,  +7, 0x1F,.5,E") + "\r\n" +
             WithChecksum("GPZDA,99,-128,300,70000,-99999999999,+") + "\r\n"},
        {"sentence without a body", WithChecksum("GPGGA") + "\r\n$GPRMC*00\r\n"},
        {"empty fields only", WithChecksum("GPGSV,,,,,,,,,,,,,,,,,,,,") + WithChecksum("GPGSV,1,1") + "\r\n"},
        {"body of 255 bytes", WithChecksum(rmc + "," + std::string(255 - rmc.size() + 4, ',')) + "\r\n"},
        {"body of 256 bytes",
         WithChecksum(rmc + "," + std::string(256 - rmc.size() + 4, '9')) + "\r\n" + WithChecksum(rmc)},
        {"comma as the 255th body byte", "$" + rmc + std::string(254 - rmc.size() + 6, '1') + ",\r\n"},
        {"address of 7 and of 8 characters", WithChecksum("GPRMCXY,1,A") + WithChecksum("GPRMCXYZ,1,A") + "\r\n"},
        {"dollar, star and CR inside a word", "$GPRMC,1$GPGGA,2*$GPGSA,A,3\r$GPZDA,1,2,3*4$GPRMC,5,A,\r"},
        {"checksum digits",
         WithChecksum(rmc) + "\r\n$" + rmc + "*4g\r\n$" + rmc + "*g4\r\n$" + rmc + "*\r\n$" + rmc + "*"},
        {"lower-case checksum", "$GPRMC,010203,A,3730.0000,N,12700.0000,E,10.1,90.0,070812,,*6a\r\n"},
        {"bytes above 127", WithChecksum("GPRMC,\xff\x80,\xc3,48\x80" "07.038,N") + "\r\n\xa4\xaa\x8d"},
        {"other talkers and short addresses", WithChecksum("GNRMC,1,A") + WithChecksum("GP") + WithChecksum("GPRM,1") +
                                                  WithChecksum("GPRMCA,1,A") + WithChecksum(",1,A") + "\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(CompareEveryCut(c.stream), "") << c.name;
}

// The test logs' sentences with bytes changed, dropped and doubled (a fixed seed): the parsers agree
// after every sentence, whole and cut at a varying place.
TEST(NmeaReference, MutatedSentences) {
    // The fixed seed makes a failure repeatable, but one more call to random(), or a changed log,
    // alters all the damage that follows it.
    std::mt19937 random(20121);
    const char special[] = {',', '*', '$', '\r', '\0', '.', '-', '0', '9', 'A', 'S', 'W', ' '};
    std::string stream;
    for (const std::string& log : gpstest::NmeaLogs()) {
        for (std::string line : gpstest::SentenceLines(log)) {
            // The line end goes on before the edits, so it can be damaged too and let two
            // sentences run together.
            line += "\r\n";
            // Makes zero to two edits. Two deletions can use up a very short line, and the empty
            // check then keeps the modulo below from dividing by zero.
            for (int edits = random() % 3; edits > 0 && !line.empty(); --edits) {
                std::size_t at = random() % line.size();
                switch (random() % 4) {
                case 0: line[at] = special[random() % sizeof special]; break;
                // Only the low eight bits are kept, so any byte value can turn up, including NUL
                // and those above 127.
                case 1: line[at] = static_cast<char>(random()); break;
                case 2: line.erase(at, 1); break;
                default: line.insert(at, 1, line[at]); break;
                }
            }
            stream += line;
        }
    }
    for (std::size_t piece : {0, 3, 8, 9, 31}) EXPECT_EQ(Compare(stream, piece), "") << "pieces of " << piece;
}

// ProcessSentence and the sentence parsers take any text: a "*" ends its fields, NUL ends it.
TEST(NmeaReference, SentencesHandedOverDirectly) {
    const char* bodies[] = {"123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W",
                            "123519,A,4807.038,N*,01131.000,E",
                            "3,2,11,20,23,308,30,16,39,051,29,05,05,328,,47,,,,,,,,,,,,,",
                            "A,3,01,02,03,04,05,06,07,08,09,10,11,12,1.5,0.9,1.2",
                            "A,0.66,L,003,0123456789012345678901234567890123456789,4917.24,N,12309.57,W,1,2,3,A",
                            "",
                            "*",
                            ",,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,"};
    const char* addresses[] = {"GPGGA", "GPGSA", "GPGSV", "GPRMB", "GPRMC", "GPZDA", "GPZDAX", "GP", ""};
    // One pair serves all the bodies, so an empty or short body is also checked against the values
    // that fuller ones left. A difference can therefore persist into later rounds; the first
    // failure is the one to look into.
    CNmeaParser p;
    NmeaReference r;
    for (const char* body : bodies) {
        for (const char* address : addresses) {
            p.ProcessSentence(address, body);
            r.ProcessSentence(address, body);
            EXPECT_EQ(StateDifference(p, r), "") << address << "," << body;
        }
        // Each parser gets every body, also those laid out for another sentence type. The six run
        // before a single comparison, so the message names the body but not the parser.
        p.ParseGGA(body), r.ParseGGA(body);
        p.ParseGSA(body), r.ParseGSA(body);
        p.ParseGSV(body), r.ParseGSV(body);
        p.ParseRMB(body), r.ParseRMB(body);
        p.ParseRMC(body), r.ParseRMC(body);
        p.ParseZDA(body), r.ParseZDA(body);
        EXPECT_EQ(StateDifference(p, r), "") << body;
    }
}
