// SAMI captions against two outside readers of the same files, made here in CP949: ffmpeg's SAMI
// demuxer (to SRT) and GStreamer's subparse (through the subparse_dump helper). Start times and texts
// agree once the peers' markup and all blanks are removed; the known differences are checked one by
// one: blocks of other classes dropped under the KRCC filter, a quoted start, a lower-case sync tag,
// lines cut at 149 characters and an &nbsp; cue kept as an empty caption.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/core/codepage.h"
#include "platform/core/devroot.h"
#include "players/video/SamiParser.h"

namespace fs = std::filesystem;

namespace {

using Cues = std::map<DWORD, std::u16string>;

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string Run(const std::string& cmd, int* status) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int st = pclose(p);
    if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

std::u16string FromUtf8(const std::string& s) {
    if (s.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::u16string w(static_cast<std::size_t>(std::max(n, 0)), u'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// Markup gone, &nbsp; as a blank, then every blank (a no-break space too) and line end removed.
std::u16string Normal(std::u16string s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == u'<') {
            std::size_t close = s.find(u'>', i);
            if (close == std::u16string::npos) break;
            i = close;
            continue;
        }
        if (s.compare(i, 6, u"&nbsp;") == 0) {
            i += 5;
            continue;
        }
        if (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\r' || s[i] == u'\n' || s[i] == u'\u00A0') continue;
        out += s[i];
    }
    return out;
}

Cues Ours(const std::string& devicePath, Cues* empties = nullptr) {
    CSamiParser p;
    p.Load(CString(FromUtf8(devicePath)));
    Cues cues;
    for (const auto& [t, cap] : p.Captions()) {
        std::u16string text = Normal(std::u16string(cap.szLine1) + u"\n" + std::u16string(cap.szLine2));
        if (!text.empty()) cues[t] = text;
        else if (empties) (*empties)[t] = text;
    }
    return cues;
}

Cues Ffmpeg(const std::string& host) {
    const std::string srt = host + ".srt";
    int st = -1;
    Run("ffmpeg -nostdin -hide_banner -loglevel quiet -y -sub_charenc CP949 -i " + Quote(host) + " " + Quote(srt) +
            " 2>/dev/null",
        &st);
    std::ifstream f(srt);
    Cues cues;
    std::string line;
    long long start = -1;
    std::string text;
    auto flush = [&] {
        if (start >= 0) {
            std::u16string t = Normal(FromUtf8(text));
            if (!t.empty()) cues[static_cast<DWORD>(start)] = t;
        }
        start = -1;
        text.clear();
    };
    while (std::getline(f, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        int h, m, s, ms;
        if (std::sscanf(line.c_str(), "%d:%d:%d,%d -->", &h, &m, &s, &ms) == 4 && line.find("-->") != std::string::npos) {
            flush();
            start = ((h * 60LL + m) * 60 + s) * 1000 + ms;
        } else if (line.empty()) {
            flush();
        } else if (start >= 0) {
            text += line + "\n";
        }
    }
    flush();
    return cues;
}

Cues Subparse(const std::string& host) {
    int st = -1;
    std::string out = Run("ASAN_OPTIONS=detect_leaks=0 " + Quote(SUBPARSE_DUMP) + " " + Quote(host), &st);
    Cues cues;
    std::size_t pos = 0;
    while (pos < out.size()) {
        std::size_t nl = out.find('\n', pos);
        std::string line = out.substr(pos, nl - pos);
        pos = nl == std::string::npos ? out.size() : nl + 1;
        std::size_t sp = line.find(' ');
        if (sp == std::string::npos) continue;
        std::string bytes;
        for (std::size_t i = sp + 1; i + 1 < line.size(); i += 2) bytes += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
        std::u16string t = Normal(FromUtf8(bytes));
        if (!t.empty()) cues[static_cast<DWORD>(std::stoul(line.substr(0, sp)))] = t;
    }
    return cues;
}

bool PeersPresent() {
    int a = -1, b = -1;
    Run("ffmpeg -hide_banner -version >/dev/null 2>&1", &a);
    Run("ASAN_OPTIONS=detect_leaks=0 " + Quote(SUBPARSE_DUMP) + " /nonexistent >/dev/null 2>&1", &b);
    return a == 0 && b != 77 && b != 127;
}

// Line ends a file is written with: CR LF, LF alone, CR alone, or CR LF and LF by turns.
enum class Ends { CrLf, Lf, Cr, Mixed };

// Writes UTF-8 text (lines ended by LF) as a CP949 file with the given line ends; returns its host
// path.
std::string WriteSmi(const std::string& name, const std::string& utf8, Ends ends = Ends::CrLf) {
    const std::string dir = wce::DeviceRoot() + "/peers";
    fs::create_directories(dir);
    std::string out;
    int line = 0;
    for (char c : utf8) {
        if (c != '\n') {
            out += c;
            continue;
        }
        const bool crlf = ends == Ends::CrLf || (ends == Ends::Mixed && line++ % 2 == 0);
        out += ends == Ends::Cr ? "\r" : crlf ? "\r\n" : "\n";
    }
    std::ofstream(dir + "/" + name, std::ios::binary) << wce::ToAnsi(FromUtf8(out));
    return dir + "/" + name;
}

const char kHeader[] =
    "<SAMI>\n<HEAD><TITLE>시험</TITLE>\n<STYLE TYPE=\"text/css\"><!--\nP { font-family: sans-serif; }\n"
    ".KRCC { Name: 한국어; lang: ko-KR; }\n.ENCC { Name: English; lang: en-US; }\n--></STYLE></HEAD>\n<BODY>\n";

class SamiPeers : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PeersPresent()) GTEST_SKIP() << "ffmpeg or GStreamer's subparse is not installed";
    }
};

TEST_F(SamiPeers, SameStartsAndTextsAsThePeers) {
    const std::string blocks =
        "<SYNC Start=0><P Class=KRCC>첫 자막<br>둘째 줄\n"
        "<SYNC Start=500><P Class=ENCC>English only\n"
        "<SYNC Start=1000><P Class=KRCC><font color=\"#ffff00\">노란</font> <b>굵게</b>\n"
        "<SYNC Start=2500><P Class=KRCC>가나<BR>다라\n"
        "<SYNC Start=3000><P Class=KRCC>마바<Br>사아\n"
        "<SYNC Start=3500><P Class=KRCC>자차<bR>카타\n"
        "<SYNC Start=3800><P Class=KRCC>&nbsp;\n"
        "<SYNC Start=4000><P Class=KRCC>파&nbsp;&nbsp;하\n"
        "<SYNC Start=4500><P Class=KRCC><B>굵은</B> 글씨와 <FONT face=\"굴림\">글꼴</FONT>\n"
        "<SYNC Start=61000><P Class=KRCC>한 시간 뒤 1분<br>두 줄\n"
        "</BODY>\n</SAMI>\n";
    // The same captions whatever the file's line ends (the last character of each caption
    // included: "굵게", "하", "줄").
    for (Ends ends : {Ends::CrLf, Ends::Lf, Ends::Cr, Ends::Mixed}) {
        SCOPED_TRACE(static_cast<int>(ends));
        const std::string krcc = WriteSmi("krcc.smi", kHeader + blocks, ends);
        Cues empties;
        Cues ours = Ours("\\peers\\krcc.smi", &empties);
        ASSERT_EQ(ours.size(), 8u);
        EXPECT_EQ(ours[0], u"첫자막둘째줄");
        EXPECT_EQ(ours[1000], u"노란굵게");
        EXPECT_EQ(ours[4000], u"파하");
        // The &nbsp; cue is an empty caption here, a blank in subparse, and no cue in ffmpeg.
        EXPECT_EQ(empties.count(3800), 1u);
        for (const auto& [name, peer] : {std::pair{"ffmpeg", Ffmpeg(krcc)}, std::pair{"subparse", Subparse(krcc)}}) {
            SCOPED_TRACE(name);
            // subparse reads lines by their LF: a file of CR alone is one line to it, so it is
            // compared with ffmpeg only.
            if (ends == Ends::Cr && std::string(name) == "subparse") continue;
            Cues expected = peer;
            // The peers keep the English block; the KRCC filter drops it.
            ASSERT_EQ(expected.count(500), 1u);
            EXPECT_EQ(expected[500], u"Englishonly");
            expected.erase(500);
            EXPECT_EQ(ours, expected);
        }
    }

    // Without ".KRCC" in the file every block is kept, as the peers keep them.
    std::string plainText = "<SAMI><BODY>\n" + blocks;
    const std::string plain = WriteSmi("plain.smi", plainText);
    Cues all = Ours("\\peers\\plain.smi");
    EXPECT_EQ(all.size(), 9u);
    EXPECT_EQ(all, Ffmpeg(plain));
    EXPECT_EQ(all, Subparse(plain));
}

TEST_F(SamiPeers, KnownDifferences) {
    const std::string longLine(200, 'L');
    const std::string text = std::string(kHeader) +
                             "<SYNC Start=\"7000\"><P Class=KRCC>따옴표\n"
                             "<sync start=8000><p class=KRCC>소문자\n"
                             "<SYNC Start=9000><P Class=KRCC>" + longLine + "\n"
                             "</BODY>\n</SAMI>\n";
    const std::string host = WriteSmi("diff.smi", text);
    Cues ours = Ours("\\peers\\diff.smi");
    for (const auto& [name, peer] : {std::pair{"ffmpeg", Ffmpeg(host)}, std::pair{"subparse", Subparse(host)}}) {
        SCOPED_TRACE(name);
        // A quoted start: the peers read 7000, here it reads 0; the lower-case tag belongs to the
        // block before it here, and is a cue of its own there.
        EXPECT_EQ(peer.count(7000), 1u);
        EXPECT_EQ(peer.count(8000), 1u);
        EXPECT_EQ(peer.at(7000), u"따옴표");
        EXPECT_EQ(peer.at(8000), u"소문자");
        // Lines are cut at 149 characters.
        ASSERT_EQ(peer.count(9000), 1u);
        EXPECT_EQ(peer.at(9000), std::u16string(200, u'L'));
    }
    ASSERT_EQ(ours.size(), 2u);
    EXPECT_EQ(ours.count(0), 1u);
    EXPECT_EQ(ours[0].substr(0, 3), u"따옴표");  // the lower-case block stayed inside this one
    EXPECT_EQ(ours.count(8000), 0u);
    EXPECT_EQ(ours[9000], std::u16string(149, u'L'));
}

// UTF-16 files: the peers may read them; here they give no captions.
TEST_F(SamiPeers, Utf16GivesNothing) {
    const std::u16string text = FromUtf8(std::string(kHeader) + "<SYNC Start=1000><P Class=KRCC>유니코드\n</BODY>\n");
    const std::string dir = wce::DeviceRoot() + "/peers";
    fs::create_directories(dir);
    {
        std::ofstream f(dir + "/u16.smi", std::ios::binary);
        f.write("\xFF\xFE", 2);
        f.write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(text.size() * 2));
    }
    CSamiParser p;
    EXPECT_EQ(p.Load(CString(u"\\peers\\u16.smi")), 0);
    EXPECT_TRUE(p.Captions().empty());
}

}  // namespace
