// The RAR 2.0 cipher: key setup, block operations, key update, and a
// member the RAR program enciphered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "rar_archive_builder.h"
#include "rar_internal.h"

namespace {

const uint32_t kInitialKeys[4] = {0xD3A3B879u, 0x3F6D12F7u, 0x7515A235u, 0xA4E7F123u};

struct CipherState {
    uint32_t keys[4];
    uint8_t sbox[256];

    static CipherState Now()
    {
        CipherState s;
        memcpy(s.keys, rar_keys, sizeof s.keys);
        memcpy(s.sbox, rar_sbox, sizeof s.sbox);
        return s;
    }
    void Restore() const
    {
        memcpy(rar_keys, keys, sizeof keys);
        memcpy(rar_sbox, sbox, sizeof sbox);
    }
    bool operator==(const CipherState &o) const
    {
        return memcmp(keys, o.keys, sizeof keys) == 0 && memcmp(sbox, o.sbox, sizeof sbox) == 0;
    }
};

bool IsPermutation(const uint8_t *table)
{
    std::vector<uint8_t> sorted(table, table + 256);
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 256; ++i)
        if (sorted[static_cast<size_t>(i)] != i)
            return false;
    return true;
}

// Passwords of the lengths that matter: odd, one block, a block and one
// byte, the longest; with bytes above 0x7F.
std::vector<std::string> Passwords()
{
    std::vector<std::string> out;
    for (size_t length : {1, 2, 3, 15, 16, 17, 31, 32, 33, 128, 254, 255}) {
        std::string p;
        for (size_t i = 0; i < length; ++i)
            p += static_cast<char>(0x21 + (i * 37) % 0xDE);  // 0x21..0xFE, no zero
        out.push_back(p);
    }
    return out;
}

class RarCipher : public ::testing::Test {
protected:
    void SetUp() override { rar_build_crc_table(); }
};

}  // namespace

TEST_F(RarCipher, InitialTableIsAPermutationWithTheKnownHead)
{
    const uint8_t head[16] = {215, 19, 149, 35, 73, 197, 192, 205, 249, 28, 16, 119, 48, 221, 2, 42};
    EXPECT_EQ(memcmp(rar_sbox_initial, head, sizeof head), 0);
    EXPECT_TRUE(IsPermutation(rar_sbox_initial));
}

TEST_F(RarCipher, EmptyPasswordLeavesTheInitialState)
{
    memset(rar_keys, 0xAB, sizeof rar_keys);
    rar_setup_keys("");
    EXPECT_EQ(memcmp(rar_keys, kInitialKeys, sizeof rar_keys), 0);
    EXPECT_EQ(memcmp(rar_sbox, rar_sbox_initial, sizeof rar_sbox), 0);
}

TEST_F(RarCipher, KeySetupInvariants)
{
    for (const std::string &password : Passwords()) {
        SCOPED_TRACE(password.size());
        // Exactly as long as the password: reading past it would show under ASan.
        std::vector<char> exact(password.begin(), password.end());
        exact.push_back('\0');

        rar_setup_keys(exact.data());
        const CipherState first = CipherState::Now();
        EXPECT_TRUE(IsPermutation(rar_sbox));
        EXPECT_NE(memcmp(rar_keys, kInitialKeys, sizeof rar_keys), 0);

        // Whatever was deciphered in between, the same password gives the same state.
        std::vector<uint8_t> junk = RandomBytes(64, 3);
        for (size_t i = 0; i < junk.size(); i += 16)
            rar_decipher_block(junk.data() + i);
        rar_setup_keys(exact.data());
        EXPECT_TRUE(CipherState::Now() == first);

        // The last byte takes part, odd lengths included.
        std::vector<char> changed = exact;
        changed[password.size() - 1] ^= 0x01;
        rar_setup_keys(changed.data());
        EXPECT_FALSE(CipherState::Now() == first);
    }
}

// Keys after the setup. Those of the 20-byte password are known from
// outside this code; the others are this code's, whose key setup another
// RAR 2.0 reader confirmed for passwords of 16 to 100 bytes. Every 16-byte
// block of the password is enciphered where it stands, not at the start of
// the buffer.
TEST_F(RarCipher, KeySetupGivesTheKnownKeys)
{
    const struct {
        std::string password;
        const char *keys;
    } cases[] = {
        {"exactly16bytes!!", "95CA0600 6A6834D8 851A3171 C7E19DFA"},
        {"averylongpassword123", "BAA57A87 E1D68C32 F81DAFC0 7487E7D4"},
        {"block 0 of a long password; block 1 of a long password; "
         "block 2 of a long password; block 3 of a lon",
         "147410CD ECBBE60C C2A8FE0E 89E51EAE"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.password.size());
        rar_setup_keys(c.password.c_str());
        char keys[40];
        snprintf(keys, sizeof keys, "%08X %08X %08X %08X", rar_keys[0], rar_keys[1], rar_keys[2], rar_keys[3]);
        EXPECT_STREQ(c.keys, keys);
    }
    EXPECT_EQ(16u, cases[0].password.size());
    EXPECT_EQ(100u, cases[2].password.size());
}

TEST_F(RarCipher, PasswordsLongerThan255BytesUseTheirFirst255)
{
    const std::string base = Passwords().back();
    ASSERT_EQ(base.size(), 255u);
    rar_setup_keys(base.c_str());
    const CipherState expect = CipherState::Now();
    rar_setup_keys((base + "tail beyond the working copy").c_str());
    EXPECT_TRUE(CipherState::Now() == expect);
}

TEST_F(RarCipher, DecipherUndoesEncipherAndBothSidesStayInStep)
{
    for (const std::string &password : {std::string("password"), Passwords()[5], Passwords().back()}) {
        rar_setup_keys(password.c_str());
        const CipherState start = CipherState::Now();
        const std::vector<uint8_t> plain = RandomBytes(16 * 9, 11);

        std::vector<uint8_t> data = plain;
        for (size_t i = 0; i < data.size(); i += 16)
            rar_encipher_block(data.data() + i);
        const CipherState after_encipher = CipherState::Now();
        EXPECT_NE(data, plain);

        start.Restore();
        for (size_t i = 0; i < data.size(); i += 16)
            rar_decipher_block(data.data() + i);
        EXPECT_EQ(data, plain);
        EXPECT_TRUE(CipherState::Now() == after_encipher);
    }
}

TEST_F(RarCipher, KeyWordsStayWhenTheCiphertextWordsXorToZero)
{
    rar_setup_keys("password");
    const CipherState start = CipherState::Now();

    uint8_t zeros[16] = {};
    rar_decipher_block(zeros);
    EXPECT_TRUE(CipherState::Now() == start);

    // Bytes k, k+4, k+8, k+12 XOR to zero for every k.
    std::vector<uint8_t> block = RandomBytes(16, 5);
    for (int k = 0; k < 4; ++k)
        block[12 + k] = block[k] ^ block[4 + k] ^ block[8 + k];
    rar_decipher_block(block.data());
    EXPECT_TRUE(CipherState::Now() == start);

    // Any other block moves a key word, and the table never changes.
    for (int byte = 0; byte < 16; ++byte) {
        start.Restore();
        uint8_t one[16] = {};
        one[byte] = 0x80;
        rar_decipher_block(one);
        EXPECT_NE(rar_keys[byte & 3], start.keys[byte & 3]) << byte;
        EXPECT_EQ(memcmp(rar_sbox, start.sbox, sizeof rar_sbox), 0);
    }
}

TEST_F(RarCipher, MixKeysUsesWholeTableEntries)
{
    memcpy(rar_keys, kInitialKeys, sizeof rar_keys);
    uint8_t block[16] = {};
    block[1] = 1;   // into Key1
    block[6] = 255; // into Key2
    rar_mix_keys(block);
    EXPECT_EQ(rar_keys[0], kInitialKeys[0]);
    EXPECT_EQ(rar_keys[1], kInitialKeys[1] ^ 0x77073096u);
    EXPECT_EQ(rar_keys[2], kInitialKeys[2] ^ 0x2D02EF8Du);
    EXPECT_EQ(rar_keys[3], kInitialKeys[3]);
}

TEST_F(RarCipher, DeciphersAMemberTheRarProgramEnciphered)
{
    // SECRET.TXT, stored and enciphered with "password": 96 packed bytes,
    // six whole blocks, for 87 plain bytes.
    FILE *f = fopen(RarFixturePath("junrar__rar20-password-stored.rar").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    rar_arc_file = f;
    ASSERT_EQ(rar_check_marker(), 1);
    rar_fseek(f, static_cast<long>(rar_main_head.header_size) - RAR_MAIN_HEAD_SIZE, SEEK_CUR);
    ASSERT_GT(rar_find_block(RAR_FIND_SUBBLOCKS | RAR_BLOCK_FILE), 0);
    ASSERT_EQ(rar_file_head.packed_size, 96u);
    ASSERT_EQ(rar_file_head.unpacked_size, 87u);
    ASSERT_EQ(rar_file_head.file_crc, 0x967E05A2u);
    std::vector<uint8_t> data(96);
    ASSERT_EQ(fread(data.data(), 1, data.size(), f), data.size());
    fclose(f);
    rar_arc_file = nullptr;

    for (const char *password : {"password", "Password"}) {
        std::vector<uint8_t> plain = data;
        rar_setup_keys(password);
        for (size_t i = 0; i < plain.size(); i += 16)
            rar_decipher_block(plain.data() + i);
        EXPECT_EQ(TestCrc32(plain.data(), 87) == 0x967E05A2u, strcmp(password, "password") == 0) << password;
    }
}
