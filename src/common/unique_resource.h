// Ownership of Windows handles, and of anything else that a scope has to undo.
#pragma once

#include "common/win32.h"

#include <type_traits>
#include <utility>

// Owns one handle of type T and releases it with Close. Null and INVALID_HANDLE_VALUE both mean "none".
template <class T, auto Close>
class UniqueResource
{
public:
    UniqueResource() = default;
    explicit UniqueResource(T value) { Reset(value); }
    UniqueResource(UniqueResource&& other) noexcept : m_value(other.Release()) {}
    ~UniqueResource() { Reset(); }

    UniqueResource& operator=(UniqueResource&& other) noexcept
    {
        Reset(other.Release());
        return *this;
    }

    explicit operator bool() const { return m_value != T{}; }
    T Get() const { return m_value; }
    T Release() { return std::exchange(m_value, T{}); }

    // For out parameters: releases what is held and lends the empty slot.
    T* Put()
    {
        Reset();
        return &m_value;
    }

    // Leaves the last error alone, so that a failure can still be reported after the clean-up.
    void Reset(T value = T{})
    {
        if constexpr (std::is_same_v<T, HANDLE>)
            value = value == INVALID_HANDLE_VALUE ? nullptr : value;
        if (const T old = std::exchange(m_value, value); old != T{})
        {
            const DWORD error = GetLastError();
            Close(old);
            SetLastError(error);
        }
    }

private:
    T m_value{};
};

using UniqueHandle = UniqueResource<HANDLE, CloseHandle>;
using UniqueFind = UniqueResource<HANDLE, FindClose>;
using UniqueKey = UniqueResource<HKEY, RegCloseKey>;
using UniqueModule = UniqueResource<HMODULE, FreeLibrary>;
using UniqueService = UniqueResource<SC_HANDLE, CloseServiceHandle>;
using UniqueLocal = UniqueResource<void*, LocalFree>;
using UniqueView = UniqueResource<void*, UnmapViewOfFile>;

// Runs an action when the scope is left, whichever way.
template <class Action>
class [[nodiscard]] ScopeExit
{
public:
    explicit ScopeExit(Action action) : m_action(std::move(action)) {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ~ScopeExit() { m_action(); }

private:
    Action m_action;
};
