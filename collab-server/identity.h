// The token identities the server was started with: who each bearer token
// stands for and what it may do.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace collab {

enum class Role { Viewer, Editor, Host };

// "viewer", "editor", "host": the role as the token store and the wire
// write it.
constexpr std::string_view role_name(Role role) {
    switch (role) {
        case Role::Viewer: return "viewer";
        case Role::Editor: return "editor";
        case Role::Host: return "host";
    }
    return "viewer";
}

struct Identity {
    std::string user_id;
    std::string display_name;
    Role role = Role::Viewer;
    friend bool operator==(const Identity&, const Identity&) = default;
};

// Bearer token -> its identity.
using IdentityMap = std::unordered_map<std::string, Identity>;

}  // namespace collab
