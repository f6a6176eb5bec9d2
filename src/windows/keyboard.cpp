/*
 * Turns console input records into a queue of key presses and hands them out in order. read_key
 * and key_waiting both fill m_keys through take_records, and both also watch the session's break
 * event, which reaches the program outside the record stream. A resize found among the records is
 * answered at once, from inside whichever call took it.
 */
#include "windows/keyboard.hpp"

#include <array>

#include "windows/console_keys.hpp"

namespace quadrix::windows {

namespace {

constexpr platform::KeyPress break_key = platform::KeyPress::character(0x03);

}  // namespace

Keyboard::Keyboard(Session& session, std::function<void()> on_resize)
    : m_session(session), m_on_resize(std::move(on_resize))
{}

bool Keyboard::take_records()
{
    const HANDLE input = m_session.keys();
    DWORD waiting = 0;
    if (GetNumberOfConsoleInputEvents(input, &waiting) == 0) {
        return false;
    }
    std::array<INPUT_RECORD, 32> records{};
    // ReadConsoleInputW blocks on an empty buffer, so the loop reads no further than the count
    // taken at the start: 40 waiting records take a read of 32 and one of 8.
    while (waiting > 0) {
        DWORD got = 0;
        if (ReadConsoleInputW(input, records.data(), static_cast<DWORD>(records.size()), &got) == 0) {
            return false;
        }
        for (DWORD i = 0; i < got; ++i) {
            const INPUT_RECORD& record = records[i];
            if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
                if (m_on_resize) {
                    m_on_resize();
                }
                continue;
            }
            if (record.EventType != KEY_EVENT) {
                continue;  // mouse, focus and menu events are no keys
            }
            const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
            const std::optional<platform::KeyPress> pressed =
                key_of({key.bKeyDown != 0, key.wVirtualKeyCode, static_cast<char16_t>(key.uChar.UnicodeChar),
                        key.dwControlKeyState});
            if (!pressed) {
                continue;
            }
            // A held key can arrive as one record with a repeat count; a count of 0 still gives
            // one press.
            for (WORD repeat = 0; repeat < std::max<WORD>(key.wRepeatCount, 1); ++repeat) {
                m_keys.push_back(*pressed);
            }
        }
        // Records that arrive meanwhile can make got larger than waiting, and the unsigned
        // difference would wrap.
        waiting = got < waiting ? waiting - got : 0;
    }
    return true;
}

platform::KeyPress Keyboard::read_key()
{
    for (;;) {
        // Asked before the queue, so a break overtakes keys typed ahead of it.
        if (m_session.take_break()) {
            (void)ResetEvent(m_session.break_event());
            return break_key;
        }
        if (!m_keys.empty()) {
            const platform::KeyPress key = m_keys.front();
            m_keys.pop_front();
            return key;
        }
        const std::array<HANDLE, 2> handles = {m_session.keys(), m_session.break_event()};
        const DWORD woken = WaitForMultipleObjects(2, handles.data(), FALSE, INFINITE);
        if (woken == WAIT_OBJECT_0 + 1) {
            continue;
        }
        // Records without a key leave m_keys empty, and the loop waits again; a failed wait or
        // read ends the process.
        if (woken != WAIT_OBJECT_0 || !take_records()) {
            if (m_failures != nullptr) {
                m_failures->report_terminal_hung_up();
            }
            ExitProcess(255);
        }
    }
}

bool Keyboard::key_waiting()
{
    if (!m_keys.empty()) {
        return true;
    }
    // Records that are no keys (a key let go, the mouse) wake the wait too:
    // they are taken, and only keys count.
    while (WaitForSingleObject(m_session.keys(), 0) == WAIT_OBJECT_0 && take_records() && m_keys.empty()) {
        // Stops once the buffer is empty; otherwise the loop goes on past records that gave no
        // key.
        DWORD waiting = 0;
        if (GetNumberOfConsoleInputEvents(m_session.keys(), &waiting) == 0 || waiting == 0) {
            break;
        }
    }
    if (WaitForSingleObject(m_session.break_event(), 0) == WAIT_OBJECT_0) {
        return true;
    }
    return !m_keys.empty();
}

void Keyboard::discard_typed_ahead()
{
    (void)FlushConsoleInputBuffer(m_session.keys());
    // Keys already taken from the console are out of the flush's reach, so the queue is emptied
    // too.
    m_keys.clear();
    (void)m_session.take_break();
    (void)ResetEvent(m_session.break_event());
}

}  // namespace quadrix::windows
