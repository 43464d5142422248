// A client's unwritten output that counts against its cap: everything but posts, with a post that
// was written in part counted by its unwritten part only.
#include <gtest/gtest.h>

#include "platform/windowing/server/state.h"

using wce::wm::server::Client;
using wce::wm::server::PostMark;

namespace {

// out: a 40-byte answer, two 100-byte posts, a 30-byte answer.
Client Queued() {
    Client c;
    c.out.assign(40 + 100 + 100 + 30, 0);
    c.outPosts.push_back(PostMark{140, 1, 100});
    c.outPosts.push_back(PostMark{240, 1, 100});
    c.postBytes = 200;
    return c;
}

TEST(OutputAccounting, PostsAreLeftOutWhereverTheLastWriteEnded) {
    struct Case {
        std::size_t written;  // bytes of out already written (posts written whole are gone from the marks)
        int postsGone;
        std::size_t expect;
    } cases[] = {
        {0, 0, 70},     // nothing written
        {40, 0, 30},    // the first answer written
        {90, 0, 30},    // half of the first post: its unwritten half is still a post
        {139, 0, 30},   // all but its last byte
        {140, 1, 30},   // the first post written whole
        {239, 1, 30},   // inside the second post
        {250, 2, 20},   // inside the last answer
    };
    for (const auto& k : cases) {
        Client c = Queued();
        c.outOff = k.written;
        for (int i = 0; i < k.postsGone; ++i) {
            c.postBytes -= c.outPosts.front().bytes;
            c.outPosts.pop_front();
        }
        EXPECT_EQ(c.UnsentOtherThanPosts(), k.expect) << "written " << k.written;
    }
}

}  // namespace
