// The whole emulated PC as one value: each device saves and loads its own part.
#include "machine/machine_private.h"

void machine_save(MachineState *m) {
    pic_save(&m->pic);
    pit_save(&m->pit);
    dac_save(&m->dac);
    vga_save(&m->vga);
    kbd_save(&m->kbd);
    cpu_save(&m->cpu);
    irq_save(&m->irq);
}

void machine_load(const MachineState *m) {
    pic_load(&m->pic);
    pit_load(&m->pit);
    dac_load(&m->dac);
    vga_load(&m->vga);
    kbd_load(&m->kbd);
    cpu_load(&m->cpu);
    irq_load(&m->irq);
}
