// The engine's queued message and the data it carries. A message names its receiver by control id
// and carries a shared reference to its data: the data lives as long as some message, event slot,
// Apply or handler still holds it, so a handler that keeps the data keeps a reference and the
// data is never freed twice nor left behind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

// Base of every block a message, an event slot or an Apply carries.
class CMessageData
{
public:
    virtual ~CMessageData() = default;
};

// A block holding one value of any type.
template <class T>
class CMessageValue final : public CMessageData
{
public:
    explicit CMessageValue(T value) : m_Value(std::move(value)) {}
    T& Value() { return m_Value; }
    const T& Value() const { return m_Value; }

private:
    T m_Value;
};

using MessageDataPtr = std::shared_ptr<CMessageData>;

template <class T>
MessageDataPtr MakeMessageData(T value)
{
    return std::make_shared<CMessageValue<T>>(std::move(value));
}

// The value of a block made by MakeMessageData<T>, or null for no block or a block of another
// type (a handler never reads one type as another).
template <class T>
T* MessageDataAs(const MessageDataPtr& data)
{
    auto* value = dynamic_cast<CMessageValue<T>*>(data.get());
    return value ? &value->Value() : nullptr;
}

// Texts travel as GBK strings; engine objects (as the id of their control), entities and
// controls travel as their int32_t ids, so a queued request never names something that went
// before the queue was drained: the receiver looks the id up and finds nothing.
inline MessageDataPtr MakeTextData(std::string text) { return MakeMessageData(std::move(text)); }

struct SceneMessage
{
    int32_t id = 0;  // 0 is never queued
    MessageDataPtr data;
    int32_t target = 0;  // control id; 0: the engine system object

    template <class T>
    T* DataAs() const
    {
        return MessageDataAs<T>(data);
    }
};
