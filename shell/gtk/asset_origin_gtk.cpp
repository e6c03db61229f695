#include "core/startup/platform.h"

namespace virel::platform {

// WebKitGTK does not let an application answer http requests, so the asset protocol is a URI
// scheme of its own: virel://localhost.
AssetOriginForm asset_origin_form() { return AssetOriginForm::custom_scheme; }

}  // namespace virel::platform
