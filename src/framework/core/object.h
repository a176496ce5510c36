// The serialisable object base: run-time class name, virtual destruction and a virtual
// serialise operation over an archive (framework/core/archive.h).
#pragma once

#include <mutex>
#include <utility>

class CArchive;

class CObject {
public:
    virtual ~CObject() = default;
    virtual const char* GetRuntimeClassName() const { return "CObject"; }
    virtual void Serialize(CArchive&) {}
};

// A value shared between the UI thread and worker threads, read and written whole under a
// small lock of its own (texts and rectangles that workers update).
template <typename T>
class CShared {
public:
    CShared() = default;
    CShared(T value) : m_value(std::move(value)) {}
    CShared(const CShared& other) : m_value(other.Get()) {}
    CShared& operator=(const CShared& other)
    {
        Set(other.Get());
        return *this;
    }
    CShared& operator=(T value)
    {
        Set(std::move(value));
        return *this;
    }
    T Get() const
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }
    void Set(T value)
    {
        std::lock_guard lock(m_mutex);
        m_value = std::move(value);
    }
    operator T() const { return Get(); }

private:
    mutable std::mutex m_mutex;
    T m_value{};
};
