/*
 * Runs single messages through the dialog's update and checks both the outcome it returns and the
 * name it leaves behind. Text is neither trimmed nor refused: blanks around a name, and an empty
 * name, reach the Create outcome as they were typed.
 */
#include <gtest/gtest.h>

#include "core/create_channel_modal.hpp"

namespace client::core {
namespace {

TEST(CreateChannelModal, EachMessageSaysWhatHappens) {
  const struct {
    const char* name;
    CreateChannelModal before;
    create_channel_modal::Message message;
    ModalOutcome outcome;
    std::string name_after;
  } cases[] = {
      {"edit keeps the text as typed",
       {},
       create_channel_modal::ChannelNameChanged{" a b "},
       modal_outcome::Stay{},
       " a b "},
      {"edit to empty",
       {"x", false},
       create_channel_modal::ChannelNameChanged{""},
       modal_outcome::Stay{},
       ""},
      {"cancel", {"x", false}, create_channel_modal::Cancel{}, modal_outcome::Close{}, "x"},
      {"create with the name as it stands",
       {" x ", false},
       create_channel_modal::Create{},
       modal_outcome::Create{" x ", false},
       " x "},
      {"create with an empty name",
       {},
       create_channel_modal::Create{},
       modal_outcome::Create{"", false},
       ""},
      {"create carries the private flag",
       {"p", true},
       create_channel_modal::Create{},
       modal_outcome::Create{"p", true},
       "p"},
  };
  for (const auto& c : cases) {
    // The table is const, so update works on a copy. The name is checked afterwards because Cancel
    // and Create must leave it as it was.
    CreateChannelModal modal = c.before;
    EXPECT_EQ(modal.update(c.message), c.outcome) << c.name;
    EXPECT_EQ(modal.name, c.name_after) << c.name;
  }
}

}  // namespace
}  // namespace client::core
