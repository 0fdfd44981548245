// The headless Win32 layer behaves as the module relies on.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/headless/model.h"
#include "tests/support.h"

using testing_support::sjis;

namespace {

// Calls the path, line, text, memory, message box and file functions directly and holds their
// results against fixed values or, for lines, against a rule computed in the loop. Two helpers
// make this possible: one returns the text left in an edited buffer, the other gathers the points
// a callback reports. The memory and message box tests start with headless::reset(), because the
// commit counters, the planned failure and the recorded boxes are state shared by the whole
// process. The file test works on real entries in a temporary folder of its own.
std::string without_extension(const std::string& path) {
    std::vector<char> buf(path.begin(), path.end());
    buf.push_back(0);
    // The path is cut in place, so the call needs a writable copy with its own ending zero. The
    // string returned is built up to the first zero, which is how a shortened path shows.
    PathRemoveExtensionA(buf.data());
    return buf.data();
}

TEST(HeadlessPath, RemovesTheLastElementsExtension) {
    struct {
        std::string in, out;
    } cases[] = {
        {"C:\\video\\take1.avi", "C:\\video\\take1"},
        {"take1", "take1"},
        {"dir.v2\\take1", "dir.v2\\take1"},
        {"archive.tar.gz", "archive.tar"},
        {"/home/u/clip.mp4", "/home/u/clip"},
        {"", ""},
    };
    for (auto& c : cases) EXPECT_EQ(without_extension(c.in), c.out) << c.in;
}

TEST(HeadlessPath, StepsOverDoubleByteCharactersWhoseTrailByteIsABackslash) {
    // "表" and "ソ" end in 0x5C; a byte walk would take it for a separator
    std::string hyo = sjis("表"), so = sjis("ソ");
    // Without a backslash as the last byte the three checks below would pass without testing
    // anything, so the conversion itself is asserted first.
    ASSERT_EQ(hyo.back(), '\\');
    ASSERT_EQ(so.back(), '\\');
    EXPECT_EQ(without_extension("C:\\" + hyo + ".avi"), "C:\\" + hyo);
    EXPECT_EQ(without_extension("C:\\x.y\\" + so + "ft"), "C:\\x.y\\" + so + "ft");
    // The dot comes before the double-byte character. Taking its trail byte for a separator would
    // make ".b" part of a folder name and leave the path whole; read properly, everything from the
    // dot goes.
    EXPECT_EQ(without_extension("C:\\a.b" + so + "c"), "C:\\a");
}

struct Point {
    int x, y;
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};
void CALLBACK collect(int x, int y, LPARAM data) { reinterpret_cast<std::vector<Point>*>(data)->push_back({x, y}); }
// Returns the points in the order they are reported. The vector's address travels through the
// LPARAM, so collect must cast it back to exactly this type.
std::vector<Point> walk(int x0, int y0, int x1, int y1) {
    std::vector<Point> pts;
    LineDDA(x0, y0, x1, y1, collect, reinterpret_cast<LPARAM>(&pts));
    return pts;
}

TEST(HeadlessLineDDA, KeepsTheContractTheChordsRelyOn) {
    for (int x0 = -3; x0 <= 3; ++x0)
        for (int y0 = -3; y0 <= 3; ++y0)
            for (int x1 = -4; x1 <= 4; ++x1)
                for (int y1 = -4; y1 <= 4; ++y1) {
                    auto pts = walk(x0, y0, x1, y1);
                    // The end point is left out, so the count equals the longer distance: (0, 0)
                    // to (3, 1) gives 3 points, and a line whose ends coincide gives none.
                    int dx = x1 - x0, dy = y1 - y0, n = std::max(std::abs(dx), std::abs(dy));
                    ASSERT_EQ((int)pts.size(), n);
                    for (int i = 0; i < n; ++i) {
                        // one unit further along the longer axis each time
                        if (std::abs(dx) >= std::abs(dy) && dx != 0) {
                            ASSERT_EQ(pts[i].x, x0 + i * (dx > 0 ? 1 : -1));
                            double ideal = y0 + (double)dy * i / std::abs(dx);
                            // Half a unit is allowed either way, so a tie such as y = 0.5 passes
                            // whichever side it takes; the next test settles ties.
                            ASSERT_LE(std::abs(pts[i].y - ideal), 0.5);
                        } else {
                            ASSERT_EQ(pts[i].y, y0 + i * (dy > 0 ? 1 : -1));
                            double ideal = x0 + (double)dx * i / std::abs(dy);
                            ASSERT_LE(std::abs(pts[i].x - ideal), 0.5);
                        }
                    }
                    if (n) {
                        ASSERT_TRUE(pts[0] == (Point{x0, y0}));
                    }
                }
}

// From (0, 0) to (2, 1) the ideal y at x = 1 is 0.5 and stays 0, while the reverse line stays at
// 1. The two directions therefore do not cover the same points.
TEST(HeadlessLineDDA, HalfWayTiesStayOnTheStartSide) {
    EXPECT_EQ(walk(0, 0, 2, 1), (std::vector<Point>{{0, 0}, {1, 0}}));
    EXPECT_EQ(walk(2, 1, 0, 0), (std::vector<Point>{{2, 1}, {1, 1}}));
    EXPECT_EQ(walk(0, 0, 1, 2), (std::vector<Point>{{0, 0}, {0, 1}}));
}

TEST(HeadlessText, WsprintfStopsAt1024Bytes) {
    std::string longer(3000, 'a');
    char out[1100];
    memset(out, 'x', sizeof out);
    int n = wsprintfA(out, "[%s]", longer.c_str());
    // The whole text would be 3002 characters. The limit of 1024 bytes includes the ending zero,
    // so 1023 characters remain, and the untouched 'x' at index 1024 shows that nothing was
    // written past it.
    EXPECT_EQ(n, 1023);
    EXPECT_EQ(strlen(out), 1023u);
    EXPECT_EQ(out[1024], 'x');
}

TEST(HeadlessMemory, CommitsAreZeroAndAChosenOneFails) {
    headless::reset();
    headless::fail_commit_at(2);
    void* a = VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE);
    void* b = VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE);
    void* c = VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(b, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(a)[4095], 0);
    // Two commits of 4096 bytes count; the failed one adds nothing. The third succeeding shows
    // that only the chosen commit fails.
    EXPECT_EQ(headless::committed_bytes(), 8192u);
    EXPECT_TRUE(VirtualFree(a, 0, MEM_RELEASE));
    EXPECT_TRUE(VirtualFree(c, 0, MEM_RELEASE));
    EXPECT_FALSE(VirtualFree(c, 0, MEM_RELEASE));
    EXPECT_EQ(headless::live_commits(), 0);
}

TEST(HeadlessMessageBox, RecordsAndAnswersEveryBox) {
    headless::reset();
    EXPECT_EQ(MessageBoxA(nullptr, "q", "c", MB_YESNO), IDYES);
    headless::set_message_box_handler([](const headless::MessageBoxCall& call) {
        // The mask drops icon and default-button bits, so a box is recognised by its set of
        // buttons alone.
        return (call.type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
    });
    EXPECT_EQ(MessageBoxA(nullptr, "q2", "c", MB_YESNO), IDNO);
    ASSERT_EQ(headless::message_boxes().size(), 2u);
    EXPECT_EQ(headless::message_boxes()[1].text, "q2");
    EXPECT_EQ(headless::message_boxes()[1].answer, IDNO);
    headless::reset();
}

// Moving a file over another replaces it (ReplaceFileA giving it the old
// file's mode); a device or a pipe is never replaced, as on Windows.
TEST(HeadlessFiles, MovesReplaceFilesButNeverDevicesOrPipes) {
    char dir[] = "/tmp/pelskari-platform-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string d = dir, src = d + "/new", old = d + "/old", pipe = d + "/pipe";
    // The mode is set with chmod after writing, since the umask would otherwise alter the mode of
    // a newly created file.
    auto make = [](const std::string& p, mode_t mode) {
        FILE* f = fopen(p.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs("x", f);
        fclose(f);
        chmod(p.c_str(), mode);
    };
    make(old, 0600);
    make(src, 0644);
    EXPECT_TRUE(ReplaceFileA(old.c_str(), src.c_str(), NULL, REPLACEFILE_IGNORE_MERGE_ERRORS, NULL, NULL));
    struct stat st;
    ASSERT_EQ(stat(old.c_str(), &st), 0);
    // The two files began with different modes, so 0600 can only be the replaced file's. The mask
    // removes the file type bits that stat returns along with the permissions.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_NE(stat(src.c_str(), &st), 0);

    // The successful replacement used up the source, so it is made again for the refused moves.
    make(src, 0644);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    EXPECT_FALSE(ReplaceFileA(pipe.c_str(), src.c_str(), NULL, REPLACEFILE_IGNORE_MERGE_ERRORS, NULL, NULL));
    EXPECT_FALSE(MoveFileExA(src.c_str(), pipe.c_str(), MOVEFILE_REPLACE_EXISTING));
    ASSERT_EQ(lstat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_FALSE(ReplaceFileA(d.c_str(), src.c_str(), NULL, 0, NULL, NULL));  // nor a folder
    EXPECT_EQ(system(("rm -rf '" + d + "'").c_str()), 0);
}

}  // namespace
