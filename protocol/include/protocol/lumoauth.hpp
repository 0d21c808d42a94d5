#pragma once

#include <cstdint>
#include <string>

// The records of the login exchange with the authentication service.
namespace protocol::lumoauth {

// Body of the login request; `hashword` is the password exactly as typed.
struct LoginDetails {
  std::string username;
  std::string hashword;
  friend bool operator==(const LoginDetails&, const LoginDetails&) = default;
};

// The signed-in user, as the chat server confirms it.
struct UserDetails {
  std::int64_t user_id = 0;
  std::string username;
  bool admin = false;
  friend bool operator==(const UserDetails&, const UserDetails&) = default;
};

}  // namespace protocol::lumoauth
