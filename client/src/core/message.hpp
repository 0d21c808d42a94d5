#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/conn_event.hpp"
#include "core/create_channel_modal.hpp"
#include "core/images.hpp"
#include "core/login_form.hpp"
#include "core/login_outcome.hpp"

namespace client::core {

// Everything that reaches the State goes through update as one of these.
namespace msg {
struct SendMessage {};
struct UpdateMessage {
  std::string text;
};
struct SwitchChannel {
  std::int64_t channel_id = 0;
};
struct ConnMessage {
  ConnEvent event;
};
struct OpenModal {};
struct ModalMessage {  // a message of the create-channel dialog
  create_channel_modal::Message message;
};
struct AuthMessage {
  LoginMessage message;
};
struct LoginResult {
  LoginOutcome outcome;
};
struct ImageFetched {
  std::string url;
  ImageBytes bytes;  // null when the download failed; shared by every request of one download
};
struct FocusNext {};
struct FocusPrevious {};
struct NextChannel {};
struct PreviousChannel {};
}  // namespace msg

using Message = std::variant<msg::SendMessage, msg::UpdateMessage, msg::SwitchChannel,
                             msg::ConnMessage, msg::OpenModal, msg::ModalMessage, msg::AuthMessage,
                             msg::LoginResult, msg::ImageFetched, msg::FocusNext,
                             msg::FocusPrevious, msg::NextChannel, msg::PreviousChannel>;

}  // namespace client::core
