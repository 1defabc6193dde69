/* SPDX-License-Identifier: MIT */
/* Exported names with bytes of 0x80 and up, which a SysV table must file
   under their unsigned values; and enough plain ones to fill some buckets. */
int naive_cafe __asm__("na\xc3\xafve_caf\xc3\xa9") = 1;
int high_bytes __asm__("\xff\x80\xfe") = 2;
int plain_one = 3;
int plain_two = 4;
int plain_three = 5;
int plain_four = 6;
