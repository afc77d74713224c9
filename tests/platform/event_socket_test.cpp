#include "platform/desktop/event_socket.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace keyglide;

namespace {

std::vector<std::string> drain(QByteArray& buffer) {
    std::vector<std::string> lines;
    QByteArray line;
    while (takeLine(buffer, line)) lines.push_back(line.toStdString());
    return lines;
}

TEST(TakeLine, SplitsWholeLinesAndKeepsThePartialRest) {
    struct Row {
        const char* name;
        QByteArray buffer;
        std::vector<std::string> lines;
        QByteArray rest;
    };
    const Row rows[] = {
        {"nothing yet", "", {}, ""},
        {"a partial line waits", "activewindow>>foot", {}, "activewindow>>foot"},
        {"two lines and a partial", "a>>1\nb>>2\nc>>", {"a>>1", "b>>2"}, "c>>"},
        {"an empty line is a line", "\nx\n", {"", "x"}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QByteArray buffer = row.buffer;
        EXPECT_EQ(drain(buffer), row.lines);
        EXPECT_EQ(buffer, row.rest);
    }
}

TEST(TakeLine, ALineThatNeverEndsIsDroppedPastOneMebibyte) {
    QByteArray buffer(1 << 20, 'x');
    QByteArray line;
    EXPECT_FALSE(takeLine(buffer, line));
    EXPECT_EQ(buffer.size(), 1 << 20) << "up to the cap a partial line is kept";

    buffer.append('x');
    EXPECT_FALSE(takeLine(buffer, line));
    EXPECT_TRUE(buffer.isEmpty());

    // What comes after the dropped part still arrives as lines.
    buffer.append("tail\nnext\n");
    EXPECT_EQ(drain(buffer), (std::vector<std::string>{"tail", "next"}));
}

} // namespace
