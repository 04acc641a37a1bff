#pragma once
// A registry server's ways to run it (its packages and remotes), the settings each asks for,
// and the entry one of them becomes once those settings are filled in.
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace registry {

// One {id, kind, label, identifier, version, fields, fixed, unsupported?} per package
// ("package:N") and remote ("remote:N"). fixed lists the arguments, variables and headers whose
// values the registry fixes, as texts to show. A field is {id, label, description, required,
// secret, default, choices, format, repeated, placeholder, variable}: variable is the name read
// when the user chooses to read the field from a variable. Its id says where its value goes ("env.NAME",
// "header.NAME", "url.var", "package.N" and "runtime.N" for arguments, ".var" after any of
// these for a variable inside a fixed value). unsupported says why a choice can't be added.
boost::json::array registry_choices(const boost::json::object& server);

// The entry, in the common shape, for the chosen package or remote with these values (by field
// id: a text, or a list of texts for a repeated argument). Only a field left empty whose id is in
// from_variables becomes a reference to a variable (the field's variable); the registry's own
// text never does. A required value left empty, a value with a control character, an identifier
// that breaks its registry's naming rules, registry text registry_checks.h refuses or a choice
// Morvane can't run fails with a sentence.
std::expected<boost::json::value, std::string> registry_entry(const boost::json::object& server,
                                                              std::string_view choice,
                                                              const boost::json::object& values,
                                                              const std::vector<std::string>& from_variables);

// The package's identifier and version as the entry's arguments hold them ("pkg@1.2.0",
// "pkg==1.2.0", "image:1.2.0"), for the choice of that server; nothing for a remote.
std::expected<std::string, std::string> package_reference(const boost::json::object& server, std::string_view choice);

// The name a server gets in an app when added from the registry: the last part of its
// registry name ("io.github.acme/weather" → "weather").
std::string default_server_name(std::string_view registry_name);

}  // namespace registry
