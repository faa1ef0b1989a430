#include "importers/names/IcuWordTrie.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstring>

#include <unicode/udata.h>
#include <unicode/utypes.h>
#include <unicode/uvernum.h>

namespace {

#define PLIVOTA_STRINGIFY2(x) #x
#define PLIVOTA_STRINGIFY(x) PLIVOTA_STRINGIFY2(x)
// The data library's one symbol: its common data, a header and a table of contents of named
// entries (as udata.h describes for applications that hand ICU its data themselves).
constexpr const char* kCommonDataSymbol = PLIVOTA_STRINGIFY(U_ICUDATA_ENTRY_POINT);
constexpr const char* kDataLibrary = "libicudata.so." PLIVOTA_STRINGIFY(U_ICU_VERSION_MAJOR_NUM);
// The entry of the dictionary the word break iterator reads for Chinese and Japanese.
constexpr const char* kDictionaryEntry = U_ICUDATA_NAME U_TREE_ENTRY_SEP_STRING "brkitr" U_TREE_ENTRY_SEP_STRING "cjdict.dict";

std::uint32_t u32At(const unsigned char* at)
{
    std::uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

// The header every piece of ICU data opens with: its size, two magic bytes, then UDataInfo.
// The data after the header; null where the header is not of data of `format` in the first
// version of its layout, written for this machine (byte order, ASCII names, two-byte UChar).
const unsigned char* dataAfterHeader(const unsigned char* data, const char (&format)[5])
{
    std::uint16_t headerSize;
    std::memcpy(&headerSize, data, 2);
    if (data[2] != 0xDA || data[3] != 0x27 || headerSize < 4 + sizeof(UDataInfo))
        return nullptr;
    UDataInfo info;
    std::memcpy(&info, data + 4, sizeof info);
    if (info.size < sizeof info || info.isBigEndian != U_IS_BIG_ENDIAN || info.charsetFamily != U_CHARSET_FAMILY ||
        info.sizeofUChar != U_SIZEOF_UCHAR || std::memcmp(info.dataFormat, format, 4) != 0 || info.formatVersion[0] != 1)
        return nullptr;
    return data + headerSize;
}

const char16_t* findTrie()
{
    // The library is loaded with ICU's own library; where nothing of it was linked in, it is
    // loaded here, and stays for the rest of the process.
    const void* symbol = dlsym(RTLD_DEFAULT, kCommonDataSymbol);
    if (!symbol) {
        void* library = dlopen(kDataLibrary, RTLD_LAZY | RTLD_LOCAL);
        symbol = library ? dlsym(library, kCommonDataSymbol) : nullptr;
    }
    const auto* common = static_cast<const unsigned char*>(symbol);
    if (!common)
        return nullptr;
    // The table of contents: a count, then for each entry where its name and its data lie
    // (counted from the table's start), in the order of the names.
    const unsigned char* toc = dataAfterHeader(common, "CmnD");
    if (!toc)
        return nullptr;
    const std::uint32_t count = u32At(toc);
    if (count == 0 || count > 100'000)
        return nullptr;
    std::uint32_t low = 0, high = count;
    const unsigned char* entry = nullptr;
    while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        const unsigned char* at = toc + 4 + 8 * std::size_t{middle};
        const int order = std::strcmp(reinterpret_cast<const char*>(toc + u32At(at)), kDictionaryEntry);
        if (order == 0) {
            entry = toc + u32At(at + 4);
            break;
        }
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    const unsigned char* dictionary = entry ? dataAfterHeader(entry, "Dict") : nullptr;
    if (!dictionary)
        return nullptr;
    // The dictionary begins with eight indexes: where the trie starts, and its kind (a trie of
    // UTF-16 units with values, its words stored as they are).
    std::int32_t indexes[8];
    std::memcpy(indexes, dictionary, sizeof indexes);
    constexpr std::int32_t kTrieOfUnitsWithValues = 1 | 8;
    if (indexes[0] < 32 || indexes[0] % 2 != 0 || indexes[0] >= indexes[3] || (indexes[4] & 15) != kTrieOfUnitsWithValues ||
        indexes[5] != 0)
        return nullptr;
    return reinterpret_cast<const char16_t*>(dictionary + indexes[0]);
}

} // namespace

const char16_t* icuChineseJapaneseWordTrie()
{
    static const char16_t* const trie = findTrie();
    return trie;
}

// The trie's units (as UCharsTrie writes them): a node's lead unit below 0x30 opens a branch, from
// 0x30 a run of units to match, from 0x40 it carries a value too (in bits 6 to 14; bit 15 set for
// a value that ends the node); values and jump deltas take one to three units.
namespace {

constexpr int kMaxBranchLinearSubNodeLength = 5;
constexpr int kMinLinearMatch = 0x30;
constexpr int kMaxLinearMatchLength = 0x10;
constexpr int kMinValueLead = kMinLinearMatch + kMaxLinearMatchLength;
constexpr int kNodeTypeMask = kMinValueLead - 1;
constexpr int kValueIsFinal = 0x8000;
constexpr int kMaxOneUnitValue = 0x3FFF;
constexpr int kMinTwoUnitValueLead = kMaxOneUnitValue + 1;
constexpr int kThreeUnitValueLead = 0x7FFF;
constexpr int kMaxOneUnitNodeValue = 0xFF;
constexpr int kMinTwoUnitNodeValueLead = kMinValueLead + ((kMaxOneUnitNodeValue + 1) << 6);
constexpr int kThreeUnitNodeValueLead = 0x7FC0;
constexpr int kMaxOneUnitDelta = 0xFBFF;
constexpr int kMinTwoUnitDeltaLead = kMaxOneUnitDelta + 1;
constexpr int kThreeUnitDeltaLead = 0xFFFF;

const char16_t* skipValue(const char16_t* pos, int leadUnit)
{
    if (leadUnit >= kMinTwoUnitValueLead)
        pos += leadUnit < kThreeUnitValueLead ? 1 : 2;
    return pos;
}

const char16_t* skipValue(const char16_t* pos)
{
    const int leadUnit = *pos++;
    return skipValue(pos, leadUnit & 0x7FFF);
}

const char16_t* skipNodeValue(const char16_t* pos, int leadUnit)
{
    if (leadUnit >= kMinTwoUnitNodeValueLead)
        pos += leadUnit < kThreeUnitNodeValueLead ? 1 : 2;
    return pos;
}

const char16_t* jumpByDelta(const char16_t* pos)
{
    std::int32_t delta = *pos++;
    if (delta >= kMinTwoUnitDeltaLead) {
        if (delta == kThreeUnitDeltaLead) {
            delta = static_cast<std::int32_t>(static_cast<std::uint32_t>(pos[0]) << 16 | pos[1]);
            pos += 2;
        } else {
            delta = (delta - kMinTwoUnitDeltaLead) << 16 | *pos++;
        }
    }
    return pos + delta;
}

const char16_t* skipDelta(const char16_t* pos)
{
    const int delta = *pos++;
    if (delta >= kMinTwoUnitDeltaLead)
        pos += delta == kThreeUnitDeltaLead ? 2 : 1;
    return pos;
}

UStringTrieResult valueResult(int node)
{
    return static_cast<UStringTrieResult>(USTRINGTRIE_INTERMEDIATE_VALUE - (node >> 15));
}

} // namespace

UStringTrieResult WordTrieWalk::next(char16_t unit)
{
    const char16_t* pos = pos_;
    if (!pos)
        return USTRINGTRIE_NO_MATCH;
    int length = remainingMatch_;
    if (length >= 0) {
        // The rest of a linear-match node.
        if (unit != *pos++)
            return stop();
        remainingMatch_ = --length;
        pos_ = pos;
        return length < 0 && *pos >= kMinValueLead ? valueResult(*pos) : USTRINGTRIE_NO_VALUE;
    }
    int node = *pos++;
    for (;;) {
        if (node < kMinLinearMatch)
            return branchNext(pos, node, unit);
        if (node < kMinValueLead) {
            // The first of the node's length + 1 units.
            length = node - kMinLinearMatch;
            if (unit != *pos++)
                return stop();
            remainingMatch_ = --length;
            pos_ = pos;
            return length < 0 && *pos >= kMinValueLead ? valueResult(*pos) : USTRINGTRIE_NO_VALUE;
        }
        if (node & kValueIsFinal)
            return stop(); // no units follow
        pos = skipNodeValue(pos, node);
        node &= kNodeTypeMask;
    }
}

UStringTrieResult WordTrieWalk::branchNext(const char16_t* pos, int length, int unit)
{
    if (length == 0)
        length = *pos++;
    ++length;
    // A binary search over the branch's units, down to a few searched in turn.
    while (length > kMaxBranchLinearSubNodeLength) {
        if (unit < *pos++) {
            length >>= 1;
            pos = jumpByDelta(pos);
        } else {
            length = length - (length >> 1);
            pos = skipDelta(pos);
        }
    }
    do {
        if (unit == *pos++) {
            UStringTrieResult result;
            int node = *pos;
            if (node & kValueIsFinal) {
                result = USTRINGTRIE_FINAL_VALUE;
            } else {
                // The value is the delta to the node that follows.
                ++pos;
                std::int32_t delta;
                if (node < kMinTwoUnitValueLead) {
                    delta = node;
                } else if (node < kThreeUnitValueLead) {
                    delta = (node - kMinTwoUnitValueLead) << 16 | *pos++;
                } else {
                    delta = static_cast<std::int32_t>(static_cast<std::uint32_t>(pos[0]) << 16 | pos[1]);
                    pos += 2;
                }
                pos += delta;
                node = *pos;
                result = node >= kMinValueLead ? valueResult(node) : USTRINGTRIE_NO_VALUE;
            }
            pos_ = pos;
            return result;
        }
        --length;
        pos = skipValue(pos);
    } while (length > 1);
    if (unit != *pos++)
        return stop();
    pos_ = pos;
    const int node = *pos;
    return node >= kMinValueLead ? valueResult(node) : USTRINGTRIE_NO_VALUE;
}

UStringTrieResult WordTrieWalk::next(const char16_t* units, std::size_t count)
{
    UStringTrieResult result = pos_ ? USTRINGTRIE_NO_VALUE : USTRINGTRIE_NO_MATCH;
    for (std::size_t k = 0; k < count && result != USTRINGTRIE_NO_MATCH; ++k)
        result = next(units[k]);
    return result;
}
