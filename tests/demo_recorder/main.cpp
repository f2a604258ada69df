// The recorder finds its folder through GLib, which reads HOME and the XDG user-dirs file once
// per process. So the whole test run gets its own home with a configured videos folder before
// anything asks.
#include "test_home.hpp"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    quorvel::demo_recorder::testing::TestHome home;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
