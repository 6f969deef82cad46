// TRemoteResource: a resource of a remote profile as this profile sees it,
// with its value and the JSON text that carries the value. A Stream
// resource keeps its value's stream alive for as long as it lives. No lock
// (see remote_item.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tether/app_profile/json_value.h"
#include "tether/app_profile/remote_item.h"
#include "tether/app_profile/resource_value.h"

namespace tether {

class TRemoteResource : public TCustomRemoteItem {
public:
    TRemoteResource();

    TRemoteResourceType ResType() const { return FResType; }
    void SetResType(TRemoteResourceType Value) { FResType = Value; }
    const TResourceValue& Value() const { return FValue; }
    // Copies the record, then Broadcast when NotifyUpdates is set.
    void SetValue(const TResourceValue& Value);

    // A new object: "ResourceType", then the pairs of AddToJsonObject.
    // Throws ETetheringException "No resource value" for a tag past String.
    json::value MarshalToJSON() const;
    // The JSON text; ASCII only, so the two forms hold the same characters.
    std::string ToBytes() const;
    std::string ToJsonString() const;

    // Stores ADataType as the tag, then the JSON value in the slot of that
    // tag (nothing more for a tag past String). A JSON value of the wrong
    // kind or a number text that does not convert throws EConvertError,
    // after the tag has been stored; the other slots are never touched.
    void UpdateValue(TResourceType ADataType, const json::value& AJSONValue);

private:
    TRemoteResourceType FResType = TRemoteResourceType::Data;
    TResourceValue FValue;
};

// Reads the JSON object at byte `StartPos` of `ResValue` into `ARemoteRes`.
// Returns `ARemoteRes` when a "Value" was stored; null, with nothing
// changed, when the bytes are empty or the object has no "Value". A missing
// or non-integer "DataType" throws EConvertError with nothing changed; a
// value that does not fit its tag throws EConvertError from UpdateValue; a
// malformed sequence in a UTF-8 text throws EConvertError. `ARemoteRes`
// must not be null. This is the profile's UpdateResourceFromJSON; it needs
// nothing of the profile.
TRemoteResource* UpdateResourceFromJSON(TRemoteResource* ARemoteRes, std::string_view ResValue,
                                        std::size_t StartPos);

}  // namespace tether
