#include "lib/app.h"

#include "lib/command_table.h"
#include "lib/setup.h"

namespace venno {

App::App() : commands_(join_command_lists({terminal_.commands()})) {}

App::~App() = default;

Result<void> App::start() { return setup_app(); }

}  // namespace venno
