/*
 * Makes, reads and writes UUIDs as 16 bytes. New ones are random bytes with the version and
 * variant bits forced in; parsing reduces the accepted spellings to 32 hex digits before decoding
 * them in pairs. The hyphenated text is built from the simple form, and the free new_v4 returns it
 * directly.
 */
#include "base/uuid.h"

#include <openssl/rand.h>

#include <random>
#include <span>

namespace uuid {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void fill_random(std::span<std::uint8_t> out) {
  if (RAND_bytes(out.data(), static_cast<int>(out.size())) == 1) return;
  // OpenSSL's generator failed (not seeded): fall back to the OS source behind random_device.
  std::random_device rd;
  for (auto& b : out) b = static_cast<std::uint8_t>(rd());
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Uuid Uuid::new_v4() {
  Uuid u;
  fill_random(u.bytes);
  // The high four bits of byte 6 hold version 4, and the top two bits of byte 8 hold the variant,
  // binary 10. A random 0xAB in byte 6 becomes 0x4B.
  u.bytes[6] = static_cast<std::uint8_t>((u.bytes[6] & 0x0F) | 0x40);
  u.bytes[8] = static_cast<std::uint8_t>((u.bytes[8] & 0x3F) | 0x80);
  return u;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
  if (text.starts_with("urn:uuid:"))
    text.remove_prefix(9);
  else if (text.size() >= 2 && text.front() == '{' && text.back() == '}')
    text = text.substr(1, text.size() - 2);
  std::string digits;
  if (text.size() == 36) {
    for (std::size_t i = 0; i < 36; ++i) {
      bool dash_pos = i == 8 || i == 13 || i == 18 || i == 23;
      // Refuses both a missing hyphen and one out of place. Other bad characters are caught by
      // hex_value below.
      if (dash_pos != (text[i] == '-')) return std::nullopt;
      if (!dash_pos) digits += text[i];
    }
  } else if (text.size() == 32) {
    digits = text;
  } else {
    return std::nullopt;
  }
  Uuid u;
  for (std::size_t i = 0; i < 16; ++i) {
    int hi = hex_value(digits[2 * i]), lo = hex_value(digits[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    u.bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return u;
}

std::string Uuid::simple() const {
  std::string s;
  s.reserve(32);
  for (auto b : bytes) {
    s += kHex[b >> 4];
    s += kHex[b & 0xF];
  }
  return s;
}

std::string Uuid::hyphenated() const {
  std::string s = simple();
  // Positions refer to the finished text, so they must be inserted in ascending order, each
  // counting the hyphens already placed.
  for (std::size_t pos : {8u, 13u, 18u, 23u}) s.insert(pos, 1, '-');
  return s;
}

std::string new_v4() { return Uuid::new_v4().hyphenated(); }

// Stricter than Uuid::parse: braces and the "urn:uuid:" prefix are refused.
bool looks_like_uuid(std::string_view t) {
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
  if (t.size() == 32) {
    for (char c : t)
      if (!hex(c)) return false;
    return true;
  }
  if (t.size() != 36) return false;
  for (std::size_t i = 0; i < 36; ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? t[i] != '-' : !hex(t[i])) return false;
  }
  return true;
}

}  // namespace uuid
