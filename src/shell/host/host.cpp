/*
 * Carries calls and events from a page to the app and turns the results into JSON envelopes.
 * invoke hands a call to a worker, which builds the request, dispatches it and passes the envelope
 * to done, while page_emit works on the caller's thread and sends the event straight on. A queued
 * job uses the Host and its app state, so the destructor has to join the pools before anything
 * else goes.
 */
#include "shell/host/host.h"

#include "core/log.h"
#include "shell/sources.h"
#include "shell/web_policy.h"
#include "windows/windows.h"

namespace shell {

std::vector<Menu> app_menus() {
  return {
      {"File",
       {
           {"new-event", "New Event", "Ctrl+Shift+N"},
           {"new-song", "New Song", "Ctrl+N"},
           {"import-songs", "Import Songs…", ""},
           {"", "", ""},
           {kMenuQuit, "Quit", "Ctrl+Q"},
       }},
      {"Help", {{kMenuAbout, "About Candlewick", ""}}},
  };
}

// Quit, About and the separator's empty id give nullopt, so the handler set in the constructor
// emits nothing for them.
std::optional<std::string> menu_event(const std::string& id) {
  if (id == "new-event") return "menu:new-event";
  if (id == "new-song") return "menu:new-song";
  if (id == "import-songs") return "menu:import-songs";
  return std::nullopt;
}

Host::Host(app::AppState& app, Shell& shell) : m_app(app), m_shell(shell) {
  m_pools.emplace();
  windows::watch_screens(shell);
  shell.set_menu(app_menus(), [&shell](const std::string& id) {
    if (const auto event = menu_event(id)) shell.emit(*event, nullptr);
  });
  app.shell = &shell;
}

Host::~Host() {
  m_pools.reset();
  m_app.shell = nullptr;
}

void Host::invoke(bridge::Call call, std::function<void(std::string)> done) {
  // Looked up once here: the pool depends on the command, and the worker runs exactly the
  // command that chose it.
  const app::Command* cmd = app::find_command(call.command);
  auto job = [this, cmd, call = std::move(call), done = std::move(done)]() mutable {
    std::string out;
    try {
      const app::Request request = bridge::make_request(std::move(call));  // takes only the body
      out = bridge::envelope(cmd != nullptr ? app::dispatch_command(m_app, *cmd, request)
                                            : app::dispatch(m_app, call.command, request));
    } catch (const std::exception& e) {
      // A body that cannot be parsed or a command that throws still reaches done, so a waiting
      // caller gets an answer.
      out = bridge::error_envelope(e.what());
    }
    done(std::move(out));
  };
  if (cmd != nullptr && cmd->is_blocking())
    m_pools->blocking.submit(std::move(job));
  else
    m_pools->commands.submit(std::move(job));
}

std::string Host::page_emit(const std::string& body) {
  ordered_json j;
  // Measured on the raw text, so a body that nests too deeply is turned away before the parser
  // builds a tree from it.
  if (!json_depth_within(body))
    return bridge::error_envelope("The event nests deeper than " + std::to_string(kMaxJsonDepth) + " levels.");
  try {
    j = ordered_json::parse(body);
  } catch (const ordered_json::exception&) {
    return bridge::error_envelope("The event is not valid JSON.");
  }
  // The order matters: looking up "event" throws on an array or a string and would insert a null
  // for a missing key, so both cases are ruled out first.
  if (!j.is_object() || !j.contains("event") || !j["event"].is_string() ||
      !web::is_valid_event_name(j["event"].get<std::string>()))
    return bridge::error_envelope("The event has no valid name.");
  const std::string event = j["event"].get<std::string>();
  const ordered_json payload = j.contains("payload") ? j["payload"] : ordered_json(nullptr);
  const auto target = j.find("target");
  // A missing target and a null one mean the same, no single window: the event goes to emit
  // instead of emit_to.
  if (target == j.end() || target->is_null()) {
    m_shell.emit(event, payload);
  } else {
    if (!target->is_string() || !is_valid_label(target->get<std::string>()))
      return bridge::error_envelope("The event has no valid target window.");
    const std::string& label = target->get<std::string>();
    // What the console sends a screen's browser source pages is theirs alone: its window
    // (when it has one) hears the same state by its own event, on its own way there.
    if (event.starts_with("source:")) {
      if (m_app.sources) m_app.sources->deliver(label, event, payload);
    } else {
      m_shell.emit_to(label, event, payload);
    }
  }
  return bridge::envelope(app::Answer{true, nullptr, {}});
}

}  // namespace shell
