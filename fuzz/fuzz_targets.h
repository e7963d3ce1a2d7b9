#pragma once

#include <cstddef>
#include <cstdint>

// Each target takes any bytes, must never crash, hang or trip a sanitizer, and aborts when a property it
// checks does not hold. A libFuzzer build runs one of them per program; the tests replay the corpus in
// fuzz/corpus/<name>/ through all of them on every build.
int FuzzReceiveDispatch(const std::uint8_t* data, std::size_t size);
int FuzzTelegramDecoders(const std::uint8_t* data, std::size_t size);
int FuzzStoredSecret(const std::uint8_t* data, std::size_t size);
int FuzzIniFile(const std::uint8_t* data, std::size_t size);
int FuzzModemReply(const std::uint8_t* data, std::size_t size);
int FuzzFirmwareImage(const std::uint8_t* data, std::size_t size);
int FuzzModemSettings(const std::uint8_t* data, std::size_t size);
