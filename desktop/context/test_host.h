#pragma once
// The test build's loopback release and API server, moved to another port for one program run,
// so that test programs running side by side each talk to a server of their own. Only a build
// configured with TAMBERLO_TEST_HOSTS (never a release) reads TAMBERLO_TEST_HOST_PORT.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tamberlo_desktop_lib::context {

struct AppContext;
class AssetTable;

// The port of TAMBERLO_TEST_HOST_PORT's value (1 to 65535); none for no value. Throws
// std::invalid_argument for anything else, so a test build never quietly keeps its built port.
std::optional<std::uint16_t> test_host_port(const char* value);

// Moves every mention of the built loopback host `from` ("127.0.0.1:47613") to 127.0.0.1:port:
// the update feed, the security policy and the pages' /build-hosts.json. The context then points
// at `table`, a copy of its asset table that answers the moved /build-hosts.json.
void move_test_host(AppContext& ctx, std::string_view from, std::uint16_t port,
                    std::optional<AssetTable>& table);

// The program's context as built, or with its test host moved as its environment says.
void apply_test_host(AppContext& ctx);

}  // namespace tamberlo_desktop_lib::context
