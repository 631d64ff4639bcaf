/*
 * Asks GLib for the local time and formats it as text.
 */
#include "util/clock.h"

#include <glib.h>

namespace lumo {

std::string CurrentLocalTime() {
  GDateTime* now = g_date_time_new_now_local();
  const bool utc = g_date_time_get_utc_offset(now) == 0;
  // %:z would print a zero offset as +00:00, so Z is spelled out.
  gchar* text = g_date_time_format(now, utc ? "%Y-%m-%dT%H:%M:%SZ" : "%Y-%m-%dT%H:%M:%S%:z");
  std::string result = text != nullptr ? text : "";
  g_free(text);
  g_date_time_unref(now);
  return result;
}

}  // namespace lumo
