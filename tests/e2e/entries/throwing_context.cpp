// A client whose context builder fails: the real start-up sequence with a builder that throws, as
// one would when compiled-in data does not parse.
#include <stdexcept>

#include "client.h"
#include "core/startup/startup.h"

int main(int, char**) {
  return virel::run_client(virel::Builder::with_defaults(), []() -> virel::ApplicationContext {
    throw std::runtime_error("compiled-in data is damaged");
  });
}
