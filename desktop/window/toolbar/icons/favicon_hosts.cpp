// The icon services' hosts come from the build (TAMBERLO_FAVICON_*_HOST cache settings), so no
// vendor's server name is kept in the sources; only this file sees them.
#include "desktop/window/toolbar/icons/favicon.h"

#ifndef TAMBERLO_FAVICON_FIRST_HOST
#define TAMBERLO_FAVICON_FIRST_HOST ""
#endif
#ifndef TAMBERLO_FAVICON_SECOND_HOST
#define TAMBERLO_FAVICON_SECOND_HOST ""
#endif

namespace tamberlo_desktop_lib::favicon {

ServiceHosts configured_service_hosts() { return {TAMBERLO_FAVICON_FIRST_HOST, TAMBERLO_FAVICON_SECOND_HOST}; }

}  // namespace tamberlo_desktop_lib::favicon
