#pragma once
// The command surface: every bridge command is one row of a table (name, lowerCamelCase
// argument names, adapter). The adapter decodes the arguments into the function's C++
// parameter types (the only code that reads raw argument JSON and the only code that
// writes the bridge's own "missing / wrong type" text), takes the connection locks the
// function needs for its whole call, and turns the return value into JSON.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "core/errors.h"
#include "util/json.h"
#include "util/sqlite.h"

namespace app {

// What one bridge call carries. Most commands take a JSON object of arguments; the one
// raw-bytes command gets its body as bytes plus request headers instead.
struct Request {
  json args = json::object();
  std::optional<std::string> body;              // raw body, when it came as bytes
  std::map<std::string, std::string> headers;   // names lower-cased
};

// Rejections by the bridge itself (no such command, arguments that do not fit).
class BridgeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using Handler = std::function<ordered_json(AppState&, const Request&)>;
// Decodes a request's arguments as the handler would and drops them: throws BridgeError for
// arguments that do not fit, runs nothing and touches no state.
using Decoder = std::function<void(const Request&)>;
struct Bound {
  Handler run;
  Decoder decode;
};
using Binder = std::function<Bound(const std::string& name, const std::vector<std::string>& arg_names)>;

// Per-command flags.
inline constexpr unsigned kLogSqlite = 1;  // SQLite error texts are also written to the log
inline constexpr unsigned kBlocking = 2;   // runs on the pool for blocking work

struct Command {
  std::string name;
  std::vector<std::string> arg_names;
  Handler run;
  Decoder decode;
  unsigned flags = 0;

  Command(std::string n, std::vector<std::string> args, const Binder& bind, unsigned f = 0)
      : name(std::move(n)), arg_names(std::move(args)), flags(f) {
    Bound bound = bind(name, arg_names);
    run = std::move(bound.run);
    decode = std::move(bound.decode);
  }
  bool logs_sqlite() const { return flags & kLogSqlite; }
  bool is_blocking() const { return flags & kBlocking; }
};

// ---- argument decoding ---------------------------------------------------------------

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};
template <class T>
struct is_string_map : std::false_type {};
template <class V>
struct is_string_map<std::map<std::string, V>> : std::true_type {};

[[noreturn]] void bad_argument(const std::string& cmd, const std::string& arg, const std::string& expected);

template <class T>
T decode_value(const json& v, const std::string& cmd, const std::string& arg) {
  if constexpr (std::is_same_v<T, json>) {
    return v;
  } else if constexpr (std::is_same_v<T, ordered_json>) {
    return ordered_json::parse(v.dump());
  } else if constexpr (is_optional<T>::value) {
    if (v.is_null()) return std::nullopt;
    return decode_value<typename T::value_type>(v, cmd, arg);
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_boolean()) bad_argument(cmd, arg, "a boolean");
    return v.get<bool>();
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
      bad_argument(cmd, arg, "a 64-bit integer");
    if (!v.is_number_integer()) bad_argument(cmd, arg, "an integer");
    return v.get<std::int64_t>();
  } else if constexpr (std::is_same_v<T, double>) {
    if (!v.is_number()) bad_argument(cmd, arg, "a number");
    return v.get<double>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!v.is_string()) bad_argument(cmd, arg, "a string");
    return v.get<std::string>();
  } else if constexpr (is_vector<T>::value) {
    if (!v.is_array()) bad_argument(cmd, arg, "a list");
    T out;
    out.reserve(v.size());
    for (const auto& e : v) out.push_back(decode_value<typename T::value_type>(e, cmd, arg));
    return out;
  } else if constexpr (is_string_map<T>::value) {
    // Each value is held to its type like any argument (the library's own conversion
    // would read 1.5 as the integer 1).
    if (!v.is_object()) bad_argument(cmd, arg, "an object");
    T out;
    for (const auto& [key, e] : v.items()) out.emplace(key, decode_value<typename T::mapped_type>(e, cmd, arg));
    return out;
  } else {
    // A record with a from_json beside it. Its own errors become the bridge's text. Every
    // record is an object; from_json would read anything else as one with no keys.
    if (!v.is_object()) bad_argument(cmd, arg, "an object");
    try {
      return v.get<T>();
    } catch (const json::exception& e) {
      bad_argument(cmd, arg, std::string("a valid record (") + e.what() + ")");
    }
  }
}

template <class T>
T decode_arg(const json& args, const std::string& cmd, const std::string& arg) {
  const auto it = args.find(arg);
  if (it == args.end()) {
    if constexpr (is_optional<T>::value) {
      return std::nullopt;
    } else {
      throw BridgeError("invalid args `" + arg + "` for command `" + cmd + "`: command " + cmd +
                        " missing required key " + arg);
    }
  }
  return decode_value<T>(*it, cmd, arg);
}

template <class... A, std::size_t... I>
std::tuple<std::decay_t<A>...> decode_all(const Request& r, const std::string& cmd,
                                          const std::vector<std::string>& names, std::index_sequence<I...>) {
  if (!r.args.is_object()) throw BridgeError("invalid args for command `" + cmd + "`: expected a JSON object");
  return std::tuple<std::decay_t<A>...>{decode_arg<std::decay_t<A>>(r.args, cmd, names[I])...};
}

template <class... A>
void check_arity(const std::string& cmd, const std::vector<std::string>& names) {
  if (names.size() != sizeof...(A))
    throw std::logic_error("command table: " + cmd + " lists " + std::to_string(names.size()) +
                           " argument names for " + std::to_string(sizeof...(A)) + " parameters");
}

// Calls fn and turns its result into the answer (void → null).
template <class R, class F>
ordered_json answer_of(F&& call) {
  if constexpr (std::is_void_v<R>) {
    call();
    return nullptr;
  } else if constexpr (is_optional<R>::value) {
    auto value = call();
    if (!value) return nullptr;
    ordered_json out = *value;
    return out;
  } else {
    ordered_json out = call();
    return out;
  }
}

// Runs body with the guard held; a crash (anything but an ordinary failure) poisons it.
template <class G, class F>
decltype(auto) poison_on_crash(G& guard, F&& body) {
  try {
    return body();
  } catch (...) {
    if (!core::is_ordinary(std::current_exception())) guard.poison();
    throw;
  }
}

// ---- adapters --------------------------------------------------------------------------
//
// One adapter, `bind_with<Access>`, does the work for every command: check the argument
// names against the parameters, decode the arguments, take what the command needs from
// the state, call the function and turn its result into the answer. An Access type says
// what a command takes before its arguments (nothing, the whole state, one or two
// connections under their locks, the running shell): its `with(app, body)` acquires that
// and calls body with it. The one-line functions below only name the Access for the
// table and let the compiler work out the argument types.

// Nothing: fn(A...).
struct NoAccess {
  template <class F>
  static decltype(auto) with(AppState&, F&& body) { return body(); }
};

// The whole state, for commands that take their own locks (Bible store, theme files).
struct WholeApp {
  template <class F>
  static decltype(auto) with(AppState& app, F&& body) { return body(app); }
};

// One connection under its lock for the whole call; a crash inside poisons the lock.
template <core::Locked<sql::Db> AppState::*Connection>
struct OneLock {
  template <class F>
  static decltype(auto) with(AppState& app, F&& body) {
    auto g = (app.*Connection).lock();
    return poison_on_crash(g, [&]() -> decltype(auto) { return body(*g); });
  }
};
using SongsLock = OneLock<&AppState::songs>;
using EventsLock = OneLock<&AppState::events>;

// The events lock first, then the song library's: the one order every command that
// needs both takes them in.
struct EventsThenSongsLocks {
  template <class F>
  static decltype(auto) with(AppState& app, F&& body) {
    auto ge = app.events.lock();
    return poison_on_crash(ge, [&]() -> decltype(auto) {
      auto gs = app.songs.lock();
      return poison_on_crash(gs, [&]() -> decltype(auto) { return body(*ge, *gs); });
    });
  }
};

// The running window system and no database lock.
struct RunningShell {
  template <class F>
  static decltype(auto) with(AppState& app, F&& body) {
    if (app.shell == nullptr) throw core::ShellError("No window system is running.");
    return body(*app.shell);
  }
};

// Fn is called as fn(what Access gives..., decoded A...) and returns R.
template <class Access, class R, class... A, class Fn>
Binder bind_with(Fn fn) {
  return [fn](const std::string& name, const std::vector<std::string>& names) -> Bound {
    check_arity<A...>(name, names);
    Handler run = [fn, name, names](AppState& app, const Request& r) -> ordered_json {
      auto args = decode_all<A...>(r, name, names, std::index_sequence_for<A...>{});
      return Access::with(app, [&](auto&... given) {
        return answer_of<R>([&]() -> R {
          return std::apply([&](auto&&... a) -> R { return fn(given..., std::forward<decltype(a)>(a)...); },
                            std::move(args));
        });
      });
    };
    Decoder decode = [name, names](const Request& r) {
      (void)decode_all<A...>(r, name, names, std::index_sequence_for<A...>{});
    };
    return {std::move(run), std::move(decode)};
  };
}

template <class R, class... A>
Binder plain(R (*fn)(A...)) { return bind_with<NoAccess, R, A...>(fn); }
template <class R, class... A>
Binder on_app(R (*fn)(AppState&, A...)) { return bind_with<WholeApp, R, A...>(fn); }
template <class R, class... A>
Binder on_songs(R (*fn)(sql::Db&, A...)) { return bind_with<SongsLock, R, A...>(fn); }
template <class R, class... A>
Binder on_events(R (*fn)(sql::Db&, A...)) { return bind_with<EventsLock, R, A...>(fn); }
template <class R, class... A>
Binder on_events_songs(R (*fn)(sql::Db&, sql::Db&, A...)) { return bind_with<EventsThenSongsLocks, R, A...>(fn); }
template <class R, class... A>
Binder on_shell(R (*fn)(shell::Shell&, A...)) { return bind_with<RunningShell, R, A...>(fn); }

// fn(AppState&, const Request&): the raw-bytes command reads body and headers itself.
template <class R>
Binder raw(R (*fn)(AppState&, const Request&)) {
  return [fn](const std::string&, const std::vector<std::string>&) -> Bound {
    // Its body and headers are read by the command itself; there is nothing to decode.
    return {[fn](AppState& app, const Request& r) -> ordered_json { return answer_of<R>([&] { return fn(app, r); }); },
            [](const Request&) {}};
  };
}

// ---- the table and dispatch ------------------------------------------------------------

using CommandTable = std::vector<Command>;
const CommandTable& command_table();
const Command* find_command(std::string_view name);

// The one place where a command's outcome becomes the answer. Never throws.
struct Answer {
  bool ok = false;
  ordered_json value;   // when ok
  std::string error;    // when not ok
};
Answer dispatch(AppState& app, std::string_view name, const Request& request) noexcept;
Answer dispatch_command(AppState& app, const Command& command, const Request& request) noexcept;

}  // namespace app
