// The HTTP built-ins' services: the header text of a script's header map, the
// completion routines of finished requests and the start of a sprite's download.
#pragma once
#include <cstdint>
#include <string>

class HTTP_REQ_CONTEXT;
struct SpriteDownload;

// The event maps of finished requests: the body as text, written to a file (the user
// data is the path), or written into a buffer (the user data is its index).
int32_t HttpResult_Text(HTTP_REQ_CONTEXT* context, void* userData, int32_t* map);
int32_t HttpResult_File(HTTP_REQ_CONTEXT* context, void* fileName, int32_t* map);
int32_t HttpResult_Buffer(HTTP_REQ_CONTEXT* context, void* buffer, int32_t* map);

// "Key: value\r\n" for every entry of the map, in its order; entries whose text holds a
// line break are left out. A "Content-Length" entry lowers *bodySize (when given) to its
// number and states the size sent.
std::string Http_BuildHeaderText(int32_t mapIndex, int32_t* bodySize);

// sprite_add of a URL: a GET whose completion decodes the image into the sprite.
bool Http_StartSpriteDownload(const char* url, SpriteDownload* download);
