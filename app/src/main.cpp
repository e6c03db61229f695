// The Virel desktop client: one window on the Virel smart-classroom web application.
//
// Everything the client decides is compiled in; this file is the entry and the setup hook.
#include "client.h"

namespace {

constexpr const char* kMainWindow = "main";
constexpr const char* kTitle = "Virel 智慧课堂";

// Runs once, when the windows exist. The title is re-applied whatever the record says; failing to
// set it is not worth stopping the client for.
virel::Result<void> setup(virel::App& app) {
  if (virel::Window* window = app.find_window(kMainWindow)) (void)window->set_title(kTitle);
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  return virel::run_client(argc, argv, virel::Builder::with_defaults().setup(&setup), virel::generated::compiled_app());
}
