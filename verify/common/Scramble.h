#pragma once
// The one byte that scrambles the queue tables and the fingerprint templates.
// Every reader and writer of those tables uses this header, so the stored
// values of both verification libraries can be found again.
constexpr unsigned char ScrambleByte = 0x6b;
