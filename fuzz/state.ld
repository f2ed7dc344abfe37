/* Gathers the tool's globals, which the harness puts in these sections, and
   brackets them with symbols so that the harness can restore them whole. */
SECTIONS
{
	.mapgen.data : { mapgen_data_start = .; *(.mapgen.data) . = ALIGN(8); mapgen_data_end = .; }
	.mapgen.bss (NOLOAD) : { mapgen_bss_start = .; *(.mapgen.bss) . = ALIGN(8); mapgen_bss_end = .; }
}
INSERT AFTER .bss;
