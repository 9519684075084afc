// Tests of the record of the module's own slots: which entries name it.
#include "slot_record.h"

#include <ctype.h>
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "httpd.h"

#include "http_conf_globals.h"
#include "standin.h"

namespace {

// "tolvi_define_slots:", eight and then sixteen lower-case hex digits, parted by a colon.
bool is_record_form(const std::string &text) {
  const std::string prefix = "tolvi_define_slots:";
  // The whole is 19 + 8 + 1 + 16 = 44 characters. Eight address digits are what slot_record.cc
  // writes when uintptr_t has four bytes, so this form holds only in a 32-bit build.
  if (text.size() != prefix.size() + 8 + 1 + 16 || text.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  for (size_t i = prefix.size(); i < text.size(); ++i) {
    const bool colon = i == prefix.size() + 8;
    // Refuses both a missing colon at index 27 and a stray one elsewhere.
    if (colon != (text[i] == ':')) return false;
    if (!colon && !isdigit(text[i]) && (text[i] < 'a' || text[i] > 'f')) return false;
  }
  return true;
}

char *entry(int i) { return reinterpret_cast<char **>(ap_server_config_defines->elts)[i]; }

// A record of one slot, named in a list of its own; gives the naming entry's text.
std::string make_named_record(slot_record **record) {
  // The list must start empty: the slot is then entry 0, and the naming entry, pushed after it, is
  // entry 1.
  standin::reset_defines();
  ap_add_config_define("FOO");
  *record = record_slot(nullptr, entry(0));
  list_slot_record(*record);
  return entry(1);
}

TEST(SlotRecordTest, IsFoundThroughItsEntryAndHoldsItsSlots) {
  slot_record *record;
  std::string text = make_named_record(&record);
  EXPECT_TRUE(is_record_form(text)) << text;
  EXPECT_EQ(find_slot_record(0), record);
  EXPECT_EQ(find_slot_record(1), record);
  EXPECT_EQ(find_slot_record(2), nullptr);
  EXPECT_EQ(record->entry, entry(1));
  int next = 0;
  EXPECT_TRUE(holds_slot(record, entry(0), &next));
  // next is now 1, which wraps to 0 in a record of one slot. The naming entry is in the list but
  // is no slot.
  EXPECT_FALSE(holds_slot(record, entry(1), &next));
  EXPECT_FALSE(holds_slot(nullptr, entry(0), &next));
}

TEST(SlotRecordTest, GrowsAndFindsSlotsOutOfOrder) {
  standin::reset_defines();
  slot_record *record = nullptr;
  // The array grows at counts 0, 16, 32 and 64, to 16, 32, 64 and 128 places, so slots are copied
  // three times. All texts are alike: only the pointers tell the slots apart.
  for (int i = 0; i < 100; ++i) {
    ap_add_config_define("x");
    record = record_slot(record, entry(i));
  }
  list_slot_record(record);
  EXPECT_EQ(find_slot_record(0), record);
  int next = 0;
  // next goes 6, 7, 100, 1, 2, 51: slots 6 and 1 are met at once, 99 and 50 after a walk forward,
  // and 0 by wrapping, as 100 % 100 is 0.
  for (int i : {5, 6, 99, 0, 1, 50}) EXPECT_TRUE(holds_slot(record, entry(i), &next)) << i;
  EXPECT_EQ(next, 51);
  EXPECT_FALSE(holds_slot(record, entry(100), &next));
}

struct forged_case {
  const char *name;
  std::string (*forge)(const std::string &genuine);
};

// Texts that another party may define: none names a record, whatever its address says.
const forged_case forged_cases[] = {
    {"copy_in_another_entry", [](const std::string &t) { return t; }},
    {"other_tag",
     [](const std::string &t) {
       std::string f = t;
       f.back() = f.back() == '0' ? '1' : '0';
       return f;
     }},
    {"upper_case",
     [](const std::string &t) {
       std::string f = t;
       for (size_t i = f.size() - 16; i < f.size(); ++i) f[i] = static_cast<char>(toupper(f[i]));
       // A tag of decimal digits alone has no upper case; the added character keeps the text
       // different from the genuine one.
       return f == t ? f + "0" : f;
     }},
    {"upper_case_address",
     [](const std::string &t) {
       std::string f = t;
       const size_t address = sizeof "tolvi_define_slots:" - 1;
       for (size_t i = address; i < address + 8; ++i) f[i] = static_cast<char>(toupper(f[i]));
       return f == t ? f + "0" : f;
     }},
    {"cut_after_the_address", [](const std::string &t) { return t.substr(0, t.size() - 17); }},
    {"cut_inside_the_address", [](const std::string &t) { return t.substr(0, 22); }},
    {"prefix_only", [](const std::string &) { return std::string("tolvi_define_slots:"); }},
    {"one_more_character", [](const std::string &t) { return t + "0"; }},
};

class ForgedRecordTest : public testing::TestWithParam<forged_case> {};

TEST_P(ForgedRecordTest, NamesNoRecord) {
  slot_record *record;
  std::string forged = GetParam().forge(make_named_record(&record));
  // The genuine text is already copied, so the forged entry can stand alone in a fresh list.
  standin::reset_defines();
  ap_add_config_define(forged.c_str());
  EXPECT_EQ(find_slot_record(0), nullptr) << forged;
}

INSTANTIATE_TEST_SUITE_P(SlotRecord, ForgedRecordTest, testing::ValuesIn(forged_cases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
