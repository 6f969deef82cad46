// Resource values: the typed value a profile shares (TResourceValue, a
// small tagged record copied by value) and the two type tags. The tag says
// which slot holds the value, but the accessors never look at it: reading
// another view of the 8-byte overlay gives whatever bytes it holds. No lock;
// a value belongs to whoever holds the copy.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "tether/app_profile/json_value.h"
#include "tether/stream.h"

namespace tether {

// One byte on the wire and in the record; a peer may send any byte, so
// values past String occur (and are refused by the writer).
enum class TResourceType : std::uint8_t { Integer = 0, Single = 1, Double = 2, Int64 = 3, Boolean = 4, String = 5 };

// Data travels as JSON text; Stream content by the counted stream transfer.
enum class TRemoteResourceType : std::uint8_t { Data = 0, Stream = 1 };

// Five views on the same 8 bytes, all starting at the first byte (little
// endian on every platform we build for). Writing one view leaves the
// other bytes as they were.
class TSimpleValue {
public:
    std::int32_t FInteger() const { return read<std::int32_t>(); }
    float FSingle() const { return read<float>(); }
    double FDouble() const { return read<double>(); }
    std::int64_t FInt64() const { return read<std::int64_t>(); }
    std::uint8_t FBoolean() const { return read<std::uint8_t>(); }

    void FInteger(std::int32_t v) { write(v); }
    void FSingle(float v) { write(v); }
    void FDouble(double v) { write(v); }
    void FInt64(std::int64_t v) { write(v); }
    void FBoolean(std::uint8_t v) { write(v); }

    const std::array<unsigned char, 8>& bytes() const { return FBytes; }

private:
    template <class T>
    T read() const {
        static_assert(sizeof(T) <= 8);
        T v;
        std::memcpy(&v, FBytes.data(), sizeof v);
        return v;
    }
    template <class T>
    void write(T v) {
        static_assert(sizeof(T) <= 8);
        std::memcpy(FBytes.data(), &v, sizeof v);
    }

    std::array<unsigned char, 8> FBytes{};
};

struct TResourceValue {
    TResourceType FDataType = TResourceType::Integer;
    std::string FString;  // UTF-8
    // Shared with whoever made it; a Stream TRemoteResource keeps it alive.
    stream_ptr FStream;
    TSimpleValue FSimpleValue;

    TResourceValue() = default;

    // The implicit conversions: each sets the tag and writes its slot.
    TResourceValue(bool v) : FDataType(TResourceType::Boolean) { SetBoolean(v); }
    TResourceValue(std::int64_t v) : FDataType(TResourceType::Int64) { SetInt64(v); }
    TResourceValue(std::int32_t v) : FDataType(TResourceType::Integer) { SetInteger(v); }
    TResourceValue(float v) : FDataType(TResourceType::Single) { SetSingle(v); }
    TResourceValue(double v) : FDataType(TResourceType::Double) { SetDouble(v); }
    TResourceValue(std::string v) : FDataType(TResourceType::String), FString(std::move(v)) {}
    TResourceValue(std::string_view v) : TResourceValue(std::string(v)) {}
    TResourceValue(const char* v) : TResourceValue(std::string(v)) {}
    // Stores the stream only; the tag stays as it was (Integer for a new record).
    TResourceValue(stream_ptr v) : FStream(std::move(v)) {}

    std::int32_t GetInteger() const { return FSimpleValue.FInteger(); }
    float GetSingle() const { return FSimpleValue.FSingle(); }
    double GetDouble() const { return FSimpleValue.FDouble(); }
    std::int64_t GetInt64() const { return FSimpleValue.FInt64(); }
    // Any non-zero byte counts as true, as a peer may have sent 2..255.
    bool GetBoolean() const { return FSimpleValue.FBoolean() != 0; }
    const std::string& GetString() const { return FString; }
    const stream_ptr& GetStream() const { return FStream; }

    void SetInteger(std::int32_t v) { FSimpleValue.FInteger(v); }
    void SetSingle(float v) { FSimpleValue.FSingle(v); }
    void SetDouble(double v) { FSimpleValue.FDouble(v); }
    void SetInt64(std::int64_t v) { FSimpleValue.FInt64(v); }
    void SetBoolean(bool v) { FSimpleValue.FBoolean(v ? 1 : 0); }

    // Appends "DataType" and "Value" to `AJSonObject`. Throws
    // ETetheringException "No resource value" for a tag past String, before
    // appending anything; platform::text::encoding_error if FString is not
    // valid UTF-8.
    void AddToJsonObject(json::value& AJSonObject) const;
};

}  // namespace tether
