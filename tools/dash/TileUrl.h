// The map's tile server, as an OpenStreetMap-style URL template: http(s)://HOST[:PORT]/...
// with {z}, {x} and {y}. Only plain URL characters are taken, so the template can neither
// break out of the page's settings nor widen its Content-Security-Policy beyond its origin.
#pragma once

#include <string>

// False with `error` set when the template is not one; else its origin ("https://host:port").
bool ParseTileUrl(const std::string &url, std::string &origin, std::string &error);
