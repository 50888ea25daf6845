// Checks our ABI declarations against the CLAP 1.2.2 x86-64 layouts: every declared struct's
// size and alignment, and every field's offset and size. A mismatch fails the build.
#include "varnel_clap/clap_abi.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string_view>

// Pins the binary interface at compile time, with one small runtime test for what reads and writes
// through the fields do. FIELD and STRUCT each expand to two static_asserts, one group per
// declared struct, and the constants are compared with literal values further down. The expected
// numbers are written out instead of being derived from the declarations, so a changed declaration
// cannot quietly change its own expectation. Fields of equal size that trade places are caught
// too, because each offset is tied to a field name.
#define FIELD(type, field, offset, size)            \
  static_assert(offsetof(type, field) == (offset)); \
  static_assert(sizeof(type::field) == (size))
// Size and alignment cover what the field offsets cannot show, such as padding after the last
// field. The last assert has no semicolon because the line that uses the macro supplies it.
#define STRUCT(type, size, align)      \
  static_assert(sizeof(type) == (size)); \
  static_assert(alignof(type) == (align))


// Three 32-bit numbers with no padding. Its 12 bytes are embedded by value at the start of several
// structs below.
STRUCT(clap_version_t, 12, 4);
FIELD(clap_version_t, major, 0, 4);
FIELD(clap_version_t, minor, 4, 4);
FIELD(clap_version_t, revision, 8, 4);

STRUCT(clap_plugin_entry_t, 40, 8);
FIELD(clap_plugin_entry_t, clap_version, 0, 12);
// The version ends at byte 12, but a pointer needs a multiple of 8, so bytes 12 to 15 are padding
// and init starts at 16.
FIELD(clap_plugin_entry_t, init, 16, 8);
FIELD(clap_plugin_entry_t, deinit, 24, 8);
FIELD(clap_plugin_entry_t, get_factory, 32, 8);

STRUCT(clap_plugin_factory_t, 24, 8);
FIELD(clap_plugin_factory_t, get_plugin_count, 0, 8);
FIELD(clap_plugin_factory_t, get_plugin_descriptor, 8, 8);
FIELD(clap_plugin_factory_t, create_plugin, 16, 8);

// The same 4-byte gap follows the version here: 16 bytes up to id, then nine pointers of 8 bytes
// give 88.
STRUCT(clap_plugin_descriptor_t, 88, 8);
FIELD(clap_plugin_descriptor_t, clap_version, 0, 12);
FIELD(clap_plugin_descriptor_t, id, 16, 8);
FIELD(clap_plugin_descriptor_t, name, 24, 8);
FIELD(clap_plugin_descriptor_t, vendor, 32, 8);
FIELD(clap_plugin_descriptor_t, url, 40, 8);
FIELD(clap_plugin_descriptor_t, manual_url, 48, 8);
FIELD(clap_plugin_descriptor_t, support_url, 56, 8);
FIELD(clap_plugin_descriptor_t, version, 64, 8);
FIELD(clap_plugin_descriptor_t, description, 72, 8);
FIELD(clap_plugin_descriptor_t, features, 80, 8);

// Twelve pointers, 12 * 8 = 96 bytes. The host calls through these slots by offset, so an added or
// moved member would send it to the wrong function.
STRUCT(clap_plugin_t, 96, 8);
FIELD(clap_plugin_t, desc, 0, 8);
FIELD(clap_plugin_t, plugin_data, 8, 8);
FIELD(clap_plugin_t, init, 16, 8);
FIELD(clap_plugin_t, destroy, 24, 8);
FIELD(clap_plugin_t, activate, 32, 8);
FIELD(clap_plugin_t, deactivate, 40, 8);
FIELD(clap_plugin_t, start_processing, 48, 8);
FIELD(clap_plugin_t, stop_processing, 56, 8);
FIELD(clap_plugin_t, reset, 64, 8);
FIELD(clap_plugin_t, process, 72, 8);
FIELD(clap_plugin_t, get_extension, 80, 8);
FIELD(clap_plugin_t, on_main_thread, 88, 8);

// Here the plug-in is the caller: 16 bytes of version and padding, then nine pointers, make 88.
STRUCT(clap_host_t, 88, 8);
FIELD(clap_host_t, clap_version, 0, 12);
FIELD(clap_host_t, host_data, 16, 8);
FIELD(clap_host_t, name, 24, 8);
FIELD(clap_host_t, vendor, 32, 8);
FIELD(clap_host_t, url, 40, 8);
FIELD(clap_host_t, version, 48, 8);
FIELD(clap_host_t, get_extension, 56, 8);
FIELD(clap_host_t, request_restart, 64, 8);
FIELD(clap_host_t, request_process, 72, 8);
FIELD(clap_host_t, request_callback, 80, 8);

STRUCT(clap_process_t, 64, 8);
FIELD(clap_process_t, steady_time, 0, 8);
FIELD(clap_process_t, frames_count, 8, 4);
// frames_count ends at 12, so 4 bytes of padding come before this pointer.
FIELD(clap_process_t, transport, 16, 8);
FIELD(clap_process_t, audio_inputs, 24, 8);
FIELD(clap_process_t, audio_outputs, 32, 8);
// The two 32-bit counts share one 8-byte slot, 40 and 44, which lets in_events follow at 48
// without a gap.
FIELD(clap_process_t, audio_inputs_count, 40, 4);
FIELD(clap_process_t, audio_outputs_count, 44, 4);
FIELD(clap_process_t, in_events, 48, 8);
FIELD(clap_process_t, out_events, 56, 8);

// The fields fill 4 + 4 + 2 + 2 + 4 = 16 bytes exactly. Every event struct below has this header
// at offset 0, which is what allows a header pointer to stand for the whole event, as the pushes
// in link.cpp and the cast in param_value do.
STRUCT(clap_event_header_t, 16, 4);
FIELD(clap_event_header_t, size, 0, 4);
FIELD(clap_event_header_t, time, 4, 4);
FIELD(clap_event_header_t, space_id, 8, 2);
FIELD(clap_event_header_t, type, 10, 2);
FIELD(clap_event_header_t, flags, 12, 4);

STRUCT(clap_event_note_t, 40, 8);
FIELD(clap_event_note_t, header, 0, 16);
FIELD(clap_event_note_t, note_id, 16, 4);
FIELD(clap_event_note_t, port_index, 20, 2);
FIELD(clap_event_note_t, channel, 22, 2);
FIELD(clap_event_note_t, key, 24, 2);
// key ends at 26 and a double needs a multiple of 8, so 6 bytes of padding come first.
FIELD(clap_event_note_t, velocity, 32, 8);

// Padding sits in two places: after param_id, from 20 to 24, and after key, from 42 to 48. The
// size matters beyond layout, since param_value rejects an event whose header claims fewer bytes
// than this struct has.
STRUCT(clap_event_param_value_t, 56, 8);
FIELD(clap_event_param_value_t, header, 0, 16);
FIELD(clap_event_param_value_t, param_id, 16, 4);
FIELD(clap_event_param_value_t, cookie, 24, 8);
FIELD(clap_event_param_value_t, note_id, 32, 4);
FIELD(clap_event_param_value_t, port_index, 36, 2);
FIELD(clap_event_param_value_t, channel, 38, 2);
FIELD(clap_event_param_value_t, key, 40, 2);
FIELD(clap_event_param_value_t, value, 48, 8);

// Laid out exactly like the value event, with amount where value sits. Only the type in the header
// tells the two apart, so a reader must check it before using the last field.
STRUCT(clap_event_param_mod_t, 56, 8);
FIELD(clap_event_param_mod_t, header, 0, 16);
FIELD(clap_event_param_mod_t, param_id, 16, 4);
FIELD(clap_event_param_mod_t, cookie, 24, 8);
FIELD(clap_event_param_mod_t, note_id, 32, 4);
FIELD(clap_event_param_mod_t, port_index, 36, 2);
FIELD(clap_event_param_mod_t, channel, 38, 2);
FIELD(clap_event_param_mod_t, key, 40, 2);
FIELD(clap_event_param_mod_t, amount, 48, 8);

// With no 8-byte member the alignment stays at 4 and the size at 16 + 4 = 20, without the tail
// padding the value event needs for its double.
STRUCT(clap_event_param_gesture_t, 20, 4);
FIELD(clap_event_param_gesture_t, header, 0, 16);
FIELD(clap_event_param_gesture_t, param_id, 16, 4);

STRUCT(clap_event_transport_t, 104, 8);
FIELD(clap_event_transport_t, header, 0, 16);
// Ends at 20; the 8-byte positions start at 24.
FIELD(clap_event_transport_t, flags, 16, 4);
FIELD(clap_event_transport_t, song_pos_beats, 24, 8);
FIELD(clap_event_transport_t, song_pos_seconds, 32, 8);
FIELD(clap_event_transport_t, tempo, 40, 8);
FIELD(clap_event_transport_t, tempo_inc, 48, 8);
FIELD(clap_event_transport_t, loop_start_beats, 56, 8);
FIELD(clap_event_transport_t, loop_end_beats, 64, 8);
FIELD(clap_event_transport_t, loop_start_seconds, 72, 8);
FIELD(clap_event_transport_t, loop_end_seconds, 80, 8);
FIELD(clap_event_transport_t, bar_start, 88, 8);
// The tail packs tightly: 4 + 2 + 2 bytes from 96 end at 104, already a multiple of 8.
FIELD(clap_event_transport_t, bar_number, 96, 4);
FIELD(clap_event_transport_t, tsig_num, 100, 2);
FIELD(clap_event_transport_t, tsig_denom, 102, 2);

// data ends at 18 + 3 = 21, and the size is rounded up to 24 to keep the 4-byte alignment.
STRUCT(clap_event_midi_t, 24, 4);
FIELD(clap_event_midi_t, header, 0, 16);
FIELD(clap_event_midi_t, port_index, 16, 2);
FIELD(clap_event_midi_t, data, 18, 3);

STRUCT(clap_input_events_t, 24, 8);
FIELD(clap_input_events_t, ctx, 0, 8);
// size is a function to call, not a stored count, hence 8 bytes; EventList calls it once and keeps
// the result.
FIELD(clap_input_events_t, size, 8, 8);
FIELD(clap_input_events_t, get, 16, 8);

STRUCT(clap_output_events_t, 16, 8);
FIELD(clap_output_events_t, ctx, 0, 8);
FIELD(clap_output_events_t, try_push, 8, 8);

// Both sample pointers are present whatever the format. Which one is set tells 32-bit from 64-bit
// audio, as port_width reads it.
STRUCT(clap_audio_buffer_t, 32, 8);
FIELD(clap_audio_buffer_t, data32, 0, 8);
FIELD(clap_audio_buffer_t, data64, 8, 8);
FIELD(clap_audio_buffer_t, channel_count, 16, 4);
FIELD(clap_audio_buffer_t, latency, 20, 4);
FIELD(clap_audio_buffer_t, constant_mask, 24, 8);

// The two stream structs have the same shape, a context and one function; only the signature of
// the function differs.
STRUCT(clap_istream_t, 16, 8);
FIELD(clap_istream_t, ctx, 0, 8);
FIELD(clap_istream_t, read, 8, 8);

STRUCT(clap_ostream_t, 16, 8);
FIELD(clap_ostream_t, ctx, 0, 8);
FIELD(clap_ostream_t, write, 8, 8);

// The 256-byte name starts at 4 and ends at 260, where flags follows directly. port_type is a
// pointer and moves from 268 to 272, and 4 bytes after in_place_pair round 284 up to 288.
STRUCT(clap_audio_port_info_t, 288, 8);
FIELD(clap_audio_port_info_t, id, 0, 4);
FIELD(clap_audio_port_info_t, name, 4, 256);
FIELD(clap_audio_port_info_t, flags, 260, 4);
FIELD(clap_audio_port_info_t, channel_count, 264, 4);
FIELD(clap_audio_port_info_t, port_type, 272, 8);
FIELD(clap_audio_port_info_t, in_place_pair, 280, 4);

STRUCT(clap_plugin_audio_ports_t, 16, 8);
FIELD(clap_plugin_audio_ports_t, count, 0, 8);
FIELD(clap_plugin_audio_ports_t, get, 8, 8);


// No pointers here, so the alignment is 4 and the struct ends right after the name: 12 + 256 =
// 268.
STRUCT(clap_note_port_info_t, 268, 4);
FIELD(clap_note_port_info_t, id, 0, 4);
FIELD(clap_note_port_info_t, supported_dialects, 4, 4);
FIELD(clap_note_port_info_t, preferred_dialect, 8, 4);
FIELD(clap_note_port_info_t, name, 12, 256);

STRUCT(clap_plugin_note_ports_t, 16, 8);
FIELD(clap_plugin_note_ports_t, count, 0, 8);
FIELD(clap_plugin_note_ports_t, get, 8, 8);

STRUCT(clap_plugin_latency_t, 8, 8);
FIELD(clap_plugin_latency_t, get, 0, 8);


// The text arrays set most of the size: name runs from 16 to 272, module from 272 to 1296, and
// three doubles bring the total to 1320.
STRUCT(clap_param_info_t, 1320, 8);
FIELD(clap_param_info_t, id, 0, 4);
FIELD(clap_param_info_t, flags, 4, 4);
FIELD(clap_param_info_t, cookie, 8, 8);
FIELD(clap_param_info_t, name, 16, 256);
FIELD(clap_param_info_t, module, 272, 1024);
FIELD(clap_param_info_t, min_value, 1296, 8);
FIELD(clap_param_info_t, max_value, 1304, 8);
FIELD(clap_param_info_t, default_value, 1312, 8);

// This order is what the positional initialiser of kParamsExtension relies on.
STRUCT(clap_plugin_params_t, 48, 8);
FIELD(clap_plugin_params_t, count, 0, 8);
FIELD(clap_plugin_params_t, get_info, 8, 8);
FIELD(clap_plugin_params_t, get_value, 16, 8);
FIELD(clap_plugin_params_t, value_to_text, 24, 8);
FIELD(clap_plugin_params_t, text_to_value, 32, 8);
FIELD(clap_plugin_params_t, flush, 40, 8);

STRUCT(clap_host_params_t, 24, 8);
FIELD(clap_host_params_t, rescan, 0, 8);
FIELD(clap_host_params_t, clear, 8, 8);
FIELD(clap_host_params_t, request_flush, 16, 8);

// save comes before load, matching the order in which kStateExtension is filled.
STRUCT(clap_plugin_state_t, 16, 8);
FIELD(clap_plugin_state_t, save, 0, 8);
FIELD(clap_plugin_state_t, load, 8, 8);

STRUCT(clap_host_state_t, 8, 8);
FIELD(clap_host_state_t, mark_dirty, 0, 8);

// The last four names all sit at offset 8 because they share one union; api says which of them
// applies. The runtime test below writes through one of them.
STRUCT(clap_window_t, 16, 8);
FIELD(clap_window_t, api, 0, 8);
FIELD(clap_window_t, cocoa, 8, 8);
FIELD(clap_window_t, x11, 8, 8);
FIELD(clap_window_t, win32, 8, 8);
FIELD(clap_window_t, ptr, 8, 8);

// Three one-byte flags fill 0 to 2, and byte 3 is padding so that the ratio numbers start at 4.
STRUCT(clap_gui_resize_hints_t, 12, 4);
FIELD(clap_gui_resize_hints_t, can_resize_horizontally, 0, 1);
FIELD(clap_gui_resize_hints_t, can_resize_vertically, 1, 1);
FIELD(clap_gui_resize_hints_t, preserve_aspect_ratio, 2, 1);
FIELD(clap_gui_resize_hints_t, aspect_ratio_width, 4, 4);
FIELD(clap_gui_resize_hints_t, aspect_ratio_height, 8, 4);

// Fifteen functions, 15 * 8 = 120 bytes.
STRUCT(clap_plugin_gui_t, 120, 8);
FIELD(clap_plugin_gui_t, is_api_supported, 0, 8);
FIELD(clap_plugin_gui_t, get_preferred_api, 8, 8);
FIELD(clap_plugin_gui_t, create, 16, 8);
FIELD(clap_plugin_gui_t, destroy, 24, 8);
FIELD(clap_plugin_gui_t, set_scale, 32, 8);
FIELD(clap_plugin_gui_t, get_size, 40, 8);
FIELD(clap_plugin_gui_t, can_resize, 48, 8);
FIELD(clap_plugin_gui_t, get_resize_hints, 56, 8);
FIELD(clap_plugin_gui_t, adjust_size, 64, 8);
FIELD(clap_plugin_gui_t, set_size, 72, 8);
FIELD(clap_plugin_gui_t, set_parent, 80, 8);
FIELD(clap_plugin_gui_t, set_transient, 88, 8);
FIELD(clap_plugin_gui_t, suggest_title, 96, 8);
FIELD(clap_plugin_gui_t, show, 104, 8);
FIELD(clap_plugin_gui_t, hide, 112, 8);

// Functions the host offers to the plug-in's editor: five pointers, 40 bytes.
STRUCT(clap_host_gui_t, 40, 8);
FIELD(clap_host_gui_t, resize_hints_changed, 0, 8);
FIELD(clap_host_gui_t, request_resize, 8, 8);
FIELD(clap_host_gui_t, request_show, 16, 8);
FIELD(clap_host_gui_t, request_hide, 24, 8);
FIELD(clap_host_gui_t, closed, 32, 8);

STRUCT(clap_plugin_timer_support_t, 8, 8);
FIELD(clap_plugin_timer_support_t, on_timer, 0, 8);

STRUCT(clap_host_timer_support_t, 16, 8);
FIELD(clap_host_timer_support_t, register_timer, 0, 8);
FIELD(clap_host_timer_support_t, unregister_timer, 8, 8);

STRUCT(clap_host_log_t, 8, 8);
FIELD(clap_host_log_t, log, 0, 8);

// Only the callback lives on the plug-in's side; registering a descriptor goes through the host's
// struct that follows.
STRUCT(clap_plugin_posix_fd_support_t, 8, 8);
FIELD(clap_plugin_posix_fd_support_t, on_fd, 0, 8);

STRUCT(clap_host_posix_fd_support_t, 24, 8);
FIELD(clap_host_posix_fd_support_t, register_fd, 0, 8);
FIELD(clap_host_posix_fd_support_t, modify_fd, 8, 8);
FIELD(clap_host_posix_fd_support_t, unregister_fd, 16, 8);

STRUCT(clap_host_thread_check_t, 16, 8);
FIELD(clap_host_thread_check_t, is_main_thread, 0, 8);
FIELD(clap_host_thread_check_t, is_audio_thread, 8, 8);


// Constants we declare, against the ABI's values.
static_assert(CLAP_VERSION_MAJOR == (1));
static_assert(CLAP_VERSION_MINOR == (2));
static_assert(CLAP_VERSION_REVISION == (2));
// Comparing as string_view checks the characters; a plain == on literals would compare addresses
// instead.
static_assert(std::string_view(CLAP_PLUGIN_FACTORY_ID) == "clap.plugin-factory");
// Error is 0, so a status that was merely zeroed reads as a failure, not as a request to continue.
static_assert(CLAP_PROCESS_ERROR == (0));
static_assert(CLAP_PROCESS_CONTINUE == (1));
static_assert(CLAP_PROCESS_CONTINUE_IF_NOT_QUIET == (2));
static_assert(CLAP_PROCESS_TAIL == (3));
static_assert(CLAP_PROCESS_SLEEP == (4));
static_assert(CLAP_CORE_EVENT_SPACE_ID == (0));
// The two event flags are separate bits and can be combined, unlike the event types after them,
// which count up from 0.
static_assert(CLAP_EVENT_IS_LIVE == (1 << 0));
static_assert(CLAP_EVENT_DONT_RECORD == (1 << 1));
static_assert(CLAP_EVENT_NOTE_ON == (0));
static_assert(CLAP_EVENT_NOTE_OFF == (1));
static_assert(CLAP_EVENT_NOTE_CHOKE == (2));
static_assert(CLAP_EVENT_NOTE_END == (3));
static_assert(CLAP_EVENT_NOTE_EXPRESSION == (4));
// param_value accepts this type only, in the core space; the same number in another event space
// means something else.
static_assert(CLAP_EVENT_PARAM_VALUE == (5));
static_assert(CLAP_EVENT_PARAM_MOD == (6));
// Both gesture types use the one gesture struct, so this number alone separates a begin from an
// end.
static_assert(CLAP_EVENT_PARAM_GESTURE_BEGIN == (7));
static_assert(CLAP_EVENT_PARAM_GESTURE_END == (8));
static_assert(CLAP_EVENT_TRANSPORT == (9));
static_assert(CLAP_EVENT_MIDI == (10));
static_assert(CLAP_EVENT_MIDI_SYSEX == (11));
static_assert(CLAP_EVENT_MIDI2 == (12));
static_assert(CLAP_AUDIO_PORT_IS_MAIN == (1 << 0));
static_assert(CLAP_AUDIO_PORT_SUPPORTS_64BITS == (1 << 1));
static_assert(CLAP_AUDIO_PORT_PREFERS_64BITS == (1 << 2));
static_assert(CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE == (1 << 3));
// Parameter flags are bits meant to be combined, and their positions are not consecutive: after
// bit 5 come 10, 15 and 16.
static_assert(CLAP_PARAM_IS_STEPPED == (1 << 0));
static_assert(CLAP_PARAM_IS_PERIODIC == (1 << 1));
static_assert(CLAP_PARAM_IS_HIDDEN == (1 << 2));
static_assert(CLAP_PARAM_IS_READONLY == (1 << 3));
static_assert(CLAP_PARAM_IS_BYPASS == (1 << 4));
static_assert(CLAP_PARAM_IS_AUTOMATABLE == (1 << 5));
static_assert(CLAP_PARAM_IS_MODULATABLE == (1 << 10));
static_assert(CLAP_PARAM_REQUIRES_PROCESS == (1 << 15));
// Bit 16 is 65536, too large for a 16-bit field, so flags must keep the 4 bytes checked above.
static_assert(CLAP_PARAM_IS_ENUM == (1 << 16));
static_assert(CLAP_PARAM_RESCAN_VALUES == (1 << 0));
static_assert(CLAP_PARAM_RESCAN_TEXT == (1 << 1));
static_assert(CLAP_PARAM_RESCAN_INFO == (1 << 2));
static_assert(CLAP_PARAM_RESCAN_ALL == (1 << 3));
// Window API names are matched by their text, so one wrong letter would make the editor look
// unsupported.
static_assert(std::string_view(CLAP_WINDOW_API_WIN32) == "win32");
static_assert(std::string_view(CLAP_WINDOW_API_COCOA) == "cocoa");
static_assert(std::string_view(CLAP_WINDOW_API_X11) == "x11");
static_assert(std::string_view(CLAP_WINDOW_API_WAYLAND) == "wayland");
// The levels up to fatal rise in severity; the two misbehaving levels after them name who broke
// the rules.
static_assert(CLAP_LOG_DEBUG == (0));
static_assert(CLAP_LOG_INFO == (1));
static_assert(CLAP_LOG_WARNING == (2));
static_assert(CLAP_LOG_ERROR == (3));
static_assert(CLAP_LOG_FATAL == (4));
static_assert(CLAP_LOG_HOST_MISBEHAVING == (5));
static_assert(CLAP_LOG_PLUGIN_MISBEHAVING == (6));
// Readiness bits, combined into one mask when a descriptor is registered.
static_assert(CLAP_POSIX_FD_READ == (1 << 0));
static_assert(CLAP_POSIX_FD_WRITE == (1 << 1));
static_assert(CLAP_POSIX_FD_ERROR == (1 << 2));
// These two lengths match the name and module arrays checked above, 256 and 1024 bytes; a
// different value would shift every field after such an array.
static_assert(CLAP_NAME_SIZE == (256));
static_assert(CLAP_PATH_SIZE == (1024));
// The largest 32-bit number is set aside as "no id", which leaves 0 usable as a real one.
static_assert(CLAP_INVALID_ID == (UINT32_MAX));
static_assert(std::string_view(CLAP_PLUGIN_FEATURE_AUDIO_EFFECT) == "audio-effect");
static_assert(std::string_view(CLAP_PLUGIN_FEATURE_DISTORTION) == "distortion");
static_assert(std::string_view(CLAP_PLUGIN_FEATURE_STEREO) == "stereo");

// Raw bytes written at the ABI's offsets must read back through our fields, the anonymous
// window-handle union included.
TEST(ClapAbiTest, FieldsSitAtTheirByteOffsets) {
  // Zeroed, so the header and the fields not written below hold known bytes.
  unsigned char raw[sizeof(clap_event_param_value_t)] = {};
  const std::uint32_t id = 38;
  const double value = 2.5;
  // The offsets are plain numbers here, not offsetof, so the bytes are placed independently of our
  // declaration.
  std::memcpy(raw + 16, &id, sizeof id);
  std::memcpy(raw + 48, &value, sizeof value);
  clap_event_param_value_t ev;
  // Copied instead of cast: a char array need not be aligned for a double, and reading it through
  // another type would break the aliasing rules.
  std::memcpy(&ev, raw, sizeof ev);
  EXPECT_EQ(ev.param_id, 38u);
  // 2.5 is exact in binary, so comparing for equality is sound.
  EXPECT_EQ(ev.value, 2.5);

  clap_window_t window{};
  window.x11 = 0x1234567ul;
  unsigned long handle = 0;
  // Reads the stored bytes, not another union member, so the check shows where x11 really lies.
  std::memcpy(&handle, reinterpret_cast<const unsigned char*>(&window) + 8, sizeof handle);
  EXPECT_EQ(handle, 0x1234567ul);
}

// Extension ids of editor hosting, exactly as hosts look them up.
static_assert(std::string_view(CLAP_EXT_GUI) == "clap.gui");
static_assert(std::string_view(CLAP_EXT_TIMER_SUPPORT) == "clap.timer-support");
static_assert(std::string_view(CLAP_EXT_POSIX_FD_SUPPORT) == "clap.posix-fd-support");
static_assert(std::string_view(CLAP_EXT_THREAD_CHECK) == "clap.thread-check");
