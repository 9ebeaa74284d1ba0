// SPDX-License-Identifier: MIT
// The functions of web_library.js, the browser's side of the web backend.
// spredix_web_sleep and spredix_web_yield hand the page's thread back to
// the browser (Asyncify) and return when it gives it back.
#pragma once

#include <cstdint>

extern "C" {

int spredix_web_open(const char* title);
void spredix_web_close();
double spredix_web_time_of_day();
void spredix_web_present(const void* rgba, int upload, int x, int y, int width, int height, int r,
                         int g, int b);
void spredix_web_sleep(double ms);
void spredix_web_yield();
void spredix_web_wake();
int spredix_web_stop_requested();
void spredix_web_publish(int waiting, int keys_taken, int keys_before_wait, int picture_current);
void spredix_web_log_key(int kind, int code);
int spredix_web_audio_rate();
void spredix_web_play(const std::int16_t* samples, int count);
double spredix_web_audio_ahead();
void spredix_web_show_text(const char* rows, int read_out);
}
