/*
 * Checks md5Hex against the published MD5 test vectors, then checks that Md5 gives the same digest
 * whether the text arrives in one update or two.
 */
#include <gtest/gtest.h>

#include <string>

#include "workfile/Md5.h"

TEST(Md5, Rfc1321Vectors)
{
    const struct {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(md5Hex(c.text), c.digest) << c.text;
}

TEST(Md5, PiecewiseUpdatesAcrossBlockBoundariesGiveTheSameDigest)
{
    // 300 bytes make four 64-byte blocks and a rest of 44, so whole blocks and a partial last one
    // are both hashed.
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += char('a' + i % 26);
    // 63, 64 and 65 lie around the block size, and 200 ends 8 bytes into the fourth block. The
    // second update then has to continue a partly filled block.
    for (size_t split : {size_t(1), size_t(55), size_t(56), size_t(63), size_t(64), size_t(65), size_t(200)}) {
        Md5 whole, pieces;
        whole.update(text);
        pieces.update(text.substr(0, split));
        pieces.update(text.substr(split));
        EXPECT_EQ(whole.finish(), pieces.finish()) << split;
    }
}
