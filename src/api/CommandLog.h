// The command text as it is logged: as the application wrote it, secrets masked.
#pragma once

#include <string>

#include <json/json.h>

// `text` is the command as received, `command` its parse. The values of secrets (Secrets.h)
// anywhere inside a "param" (the command's own, an inner "param" of it, or one that any other
// member or array holds) show as masked; everything else is kept byte for byte, unless the
// text holds a name twice in one object: it is then written again from the parse, so a
// shadowed secret cannot show.
std::string MaskCommandText(const std::string &text, const Json::Value &command);
