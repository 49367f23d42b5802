// The token identities the server was started with: who each bearer token
// stands for and what it may do.
#pragma once

#include <string>
#include <unordered_map>

namespace collab {

enum class Role { Viewer, Editor, Host };

struct Identity {
    std::string user_id;
    std::string display_name;
    Role role = Role::Viewer;
    friend bool operator==(const Identity&, const Identity&) = default;
};

// Bearer token -> its identity.
using IdentityMap = std::unordered_map<std::string, Identity>;

}  // namespace collab
