// Inside the form streams: what the binary and the text form share.
#pragma once

// How deep components and their properties may nest in a stream of either form: deeper is a damaged
// or hostile file, refused before it exhausts the stack.
inline constexpr int kMaxDepth = 200;
