// The localised text table, its lookup and the start-up language choice.
#include "base/texts.h"
#include <stddef.h>
#include "base/text.h"

// Holds the user-visible texts in four languages and picks the one to show. tr takes a row number,
// checks it, and passes that row of g_str with g_lang to tr_cell, which picks the column and falls
// back to English. lang_choose works out the start-up language but just returns it: the caller has
// to store the result in g_lang, which nothing in this file assigns after its initial value. One
// numbering, 0 to 3, is shared by g_lang, both name arrays, the columns of g_str and the results
// of lang_choose, so a change of order has to be made in all of them together.
int g_lang = 1;
// lang_choose returns the position of the matching code as the language index, so the order here
// must be that of the g_str columns. A fifth language needs more than a new entry: the count 4 is
// also written into the bound in tr_cell, the loop in lang_choose and the width of each row, and
// the switch on the Windows language needs a case for it.
const char *const g_lang_codes[4] = {"it", "en", "pt", "es"};
// Indexed like g_lang_codes. The names are UTF-8, so bytes and characters differ: "Português" has
// 9 characters in 10 bytes, "Español" 7 in 8. Code that measures or cuts them must not take strlen
// for a character count.
const char *const g_lang_names[4] = {"Italiano", "English", "Português", "Español"};

// Columns: Italian, English, Portuguese, Spanish. Row order follows enum StrId.
const char *const g_str[S_COUNT][4] = {
    // ---- options menu: title, tabs, section headers
    {"MENU OPZIONI REMASTER", "REMASTER OPTIONS MENU", "MENU DE OPÇÕES REMASTER",
     "MENÚ DE OPCIONES REMASTER"},
    {"Video", "Video", "Vídeo", "Vídeo"},
    {"Artwork", "Artwork", "Artwork", "Artwork"},
    {"Audio", "Audio", "Áudio", "Audio"},
    {"Trucchi", "Cheats", "Truques", "Trucos"},
    {"Controlli", "Controls", "Controles", "Controles"},
    {"Sistema", "System", "Sistema", "Sistema"},
    {"PAD GIOCATORE 1", "PLAYER 1 GAMEPAD", "CONTROLE DO JOGADOR 1", "MANDO DEL JUGADOR 1"},
    {"PAD GIOCATORE 2", "PLAYER 2 GAMEPAD", "CONTROLE DO JOGADOR 2", "MANDO DEL JUGADOR 2"},
    // ---- options menu: item labels
    {"Schermo", "Display", "Tela", "Pantalla"},
    {"Proporzioni", "Aspect ratio", "Proporção", "Relación de aspecto"},
    {"Filtro", "Filter", "Filtro", "Filtro"},
    {"Intensità scanline", "Scanline strength", "Intensidade das scanlines", "Intensidad de scanlines"},
    {"Curvatura (CRT)", "Curvature (CRT)", "Curvatura (CRT)", "Curvatura (CRT)"},
    {"Maschera fosfori (CRT)", "Phosphor mask (CRT)", "Máscara de fósforo (CRT)", "Máscara de fósforo (CRT)"},
    {"Bagliore (CRT)", "Glow (CRT)", "Brilho (CRT)", "Resplandor (CRT)"},
    {"Vignettatura (CRT)", "Vignette (CRT)", "Vinheta (CRT)", "Viñeta (CRT)"},
    {"Sincronia verticale", "Vertical sync", "Sincronização vertical", "Sincronización vertical"},
    {"Limitatore frame", "Frame limiter", "Limitador de quadros", "Limitador de fotogramas"},
    {"Ritardo frame", "Frame delay", "Atraso de quadros", "Retardo de fotogramas"},
    {"Immagine", "Image", "Imagem", "Imagen"},
    {"Adattamento", "Fit", "Ajuste", "Ajuste"},
    {"Dimensione gioco", "Game size", "Tamanho do jogo", "Tamaño del juego"},
    {"Pannelli mosse", "Move list panels", "Painéis de golpes", "Paneles de movimientos"},
    {"Apri la cartella artwork", "Open the artwork folder", "Abrir a pasta de artwork",
     "Abrir la carpeta de artwork"},
    {"Musica (al riavvio)", "Music (after restart)", "Música (ao reiniciar)", "Música (al reiniciar)"},
    {"Volume musica", "Music volume", "Volume da música", "Volumen de la música"},
    {"Volume effetti", "Effects volume", "Volume dos efeitos", "Volumen de los efectos"},
    {"Importa la colonna sonora 3DO...", "Import the 3DO soundtrack...", "Importar a trilha sonora do 3DO...",
     "Importar la banda sonora de 3DO..."},
    {"Morvath", "Morvath", "Morvath", "Morvath"},
    {"Personaggi Super", "Super characters", "Personagens Super", "Personajes Super"},
    {"Pugno leggero", "Light punch", "Soco fraco", "Puñetazo débil"},
    {"Pugno medio", "Medium punch", "Soco médio", "Puñetazo medio"},
    {"Pugno forte", "Heavy punch", "Soco forte", "Puñetazo fuerte"},
    {"Calcio leggero", "Light kick", "Chute fraco", "Patada débil"},
    {"Calcio medio", "Medium kick", "Chute médio", "Patada media"},
    {"Calcio forte", "Heavy kick", "Chute forte", "Patada fuerte"},
    {"Ripristina i pulsanti predefiniti", "Restore default buttons", "Restaurar os botões padrão",
     "Restaurar los botones predeterminados"},
    {"Lingua", "Language", "Idioma", "Idioma"},
    {"Salta i loghi iniziali", "Skip start logos", "Pular os logos iniciais",
     "Saltar los logotipos iniciales"},
    {"Nomi dei boss", "Boss names", "Nomes dos chefes", "Nombres de los jefes"},
    {"Chiudi (F1)", "Close (F1)", "Fechar (F1)", "Cerrar (F1)"},
    {"Riavvia il gioco", "Restart the game", "Reiniciar o jogo", "Reiniciar el juego"},
    {"Esci dal gioco", "Quit game", "Sair do jogo", "Salir del juego"},
    // ---- options menu: the Game tab
    {"Gioco", "Game", "Jogo", "Juego"},
    {"SALVATAGGI DI STATO", "SAVE STATES", "ESTADOS SALVOS", "ESTADOS GUARDADOS"},
    {"Slot", "Slot", "Slot", "Ranura"},
    {"Salva nello slot %d", "Save into slot %d", "Salvar no slot %d", "Guardar en la ranura %d"},
    {"Carica dallo slot %d", "Load from slot %d", "Carregar do slot %d", "Cargar de la ranura %d"},
    {"vuoto", "empty", "vazio", "vacía"},
    {"rifiutato", "refused", "recusado", "rechazada"},
    {"senza immagine", "no picture", "sem imagem", "sin imagen"},
    {"file troncato", "file cut short", "arquivo cortado", "archivo cortado"},
    {"non è uno stato", "not a state", "não é um estado", "no es un estado"},
    {"altra versione del formato", "another format version", "outra versão do formato",
     "otra versión del formato"},
    {"altra versione del gioco", "another game build", "outra versão do jogo", "otra versión del juego"},
    {"altra versione del loader", "another loader version", "outra versão do loader",
     "otra versión del loader"},
    {"file danneggiato", "damaged file", "arquivo danificado", "archivo dañado"},
    {"Salvataggio nello slot %d...", "Saving into slot %d...", "Salvando no slot %d...",
     "Guardando en la ranura %d..."},
    {"Caricamento dello slot %d...", "Loading slot %d...", "Carregando o slot %d...",
     "Cargando la ranura %d..."},
    {"REPLAY", "REPLAYS", "REPLAYS", "REPETICIONES"},
    {"Avvia la registrazione (Shift+F9)", "Start recording (Shift+F9)", "Iniciar a gravação (Shift+F9)",
     "Iniciar la grabación (Shift+F9)"},
    {"Ferma la registrazione (Shift+F9)", "Stop recording (Shift+F9)", "Parar a gravação (Shift+F9)",
     "Detener la grabación (Shift+F9)"},
    {"Riproduci", "Play", "Reproduzir", "Reproducir"},
    {"nessuno", "none", "nenhum", "ninguna"},
    {"Registrazione in corso: Shift+F9 o questa riga la ferma", "Recording: Shift+F9 or this line stops it",
     "Gravando: Shift+F9 ou esta linha para", "Grabando: Shift+F9 o esta línea la detiene"},
    {"Registrazione salvata: %s", "Recording saved: %s", "Gravação salva: %s", "Grabación guardada: %s"},
    {"Registrazione non avviata (vedi zndrx.log)", "Recording not started (see zndrx.log)",
     "Gravação não iniciada (veja zndrx.log)", "Grabación no iniciada (ver zndrx.log)"},
    {"Questo replay parte dall'accensione: zndrx.exe --replay FILE",
     "This replay starts from power-on: zndrx.exe --replay FILE",
     "Este replay começa do início: zndrx.exe --replay FILE",
     "Esta repetición empieza desde el arranque: zndrx.exe --replay FILE"},
    {"Replay rifiutato: %s", "Replay refused: %s", "Replay recusado: %s", "Repetición rechazada: %s"},
    {"non è un replay", "not a replay", "não é um replay", "no es una repetición"},
    {"Nessun replay nella cartella replays", "No replays in the replays folder",
     "Nenhum replay na pasta replays", "No hay repeticiones en la carpeta replays"},
    // ---- options menu: value names
    {"Finestra", "Window", "Janela", "Ventana"},
    {"Schermo intero", "Fullscreen", "Tela cheia", "Pantalla completa"},
    {"4:3", "4:3", "4:3", "4:3"},
    {"4:3 scala intera", "4:3 integer scale", "4:3 escala inteira", "4:3 escala entera"},
    {"Adatta allo schermo", "Stretch to screen", "Esticar na tela", "Estirar a la pantalla"},
    {"Nitido", "Sharp", "Nítido", "Nítido"},
    {"Morbido", "Smooth", "Suave", "Suave"},
    {"Scanline", "Scanlines", "Scanlines", "Scanlines"},
    {"CRT", "CRT", "CRT", "CRT"},
    {"No", "No", "Não", "No"},
    {"Sì", "Yes", "Sim", "Sí"},
    {"Riempi lo schermo", "Fill the screen", "Preencher a tela", "Llenar la pantalla"},
    {"Intera (bande nere)", "Whole (black bars)", "Inteira (barras pretas)", "Completa (bandas negras)"},
    {"Nessuna", "None", "Nenhuma", "Ninguna"},
    {"Giocatore 1", "Player 1", "Jogador 1", "Jugador 1"},
    {"Giocatore 2", "Player 2", "Jogador 2", "Jugador 2"},
    {"Codice originale", "Original code", "Código original", "Código original"},
    {"Back/Tab + pugno leggero", "Back/Tab + Jab", "Back/Tab + soco fraco", "Back/Tab + puñetazo débil"},
    {"Tieni premuto Start/Backspace", "Hold Start/Backspace", "Segurar Start/Backspace",
     "Mantener Start/Backspace"},
    {"Internazionali", "World", "Mundiais", "Mundiales"},
    {"Giapponesi originali", "Original Japanese", "Japoneses originais", "Japoneses originales"},
    {"CD audio", "CD audio", "Áudio do CD", "Audio del CD"},
    {"3DO (prima importa)", "3DO (import first)", "3DO (importe antes)", "3DO (importar antes)"},
    // ---- options menu: hints and status
    {"Gioco %s", "Game %s", "Jogo %s", "Juego %s"},
    {"premi un pulsante...", "press a button...", "aperte um botão...", "pulsa un botón..."},
    {"Premi il pulsante sul pad del giocatore %d (Esc annulla)",
     "Press the button on player %d's gamepad (Esc cancels)",
     "Aperte o botão no controle do jogador %d (Esc cancela)",
     "Pulsa el botón en el mando del jugador %d (Esc cancela)"},
    {"Su/Giù scegli  Sx/Dx cambia  Invio/A conferma  F1/Esc/B chiudi",
     "Up/Down select  Left/Right change  Enter/A confirm  F1/Esc/B close",
     "Cima/Baixo escolhe  Esq/Dir muda  Enter/A confirma  F1/Esc/B fecha",
     "Arriba/Abajo elige  Izq/Der cambia  Intro/A confirma  F1/Esc/B cierra"},
    {"LB/RB, Tab: scheda      Su/Giù: scegli      Sx/Dx: cambia      Invio/A: conferma      F1/Esc/B: chiudi",
     "LB/RB, Tab: tab      Up/Down: select      Left/Right: change      Enter/A: confirm      F1/Esc/B: "
     "close",
     "LB/RB, Tab: aba      Cima/Baixo: escolhe      Esq/Dir: muda      Enter/A: confirma      F1/Esc/B: "
     "fecha",
     "LB/RB, Tab: pestaña      Arriba/Abajo: elige      Izq/Der: cambia      Intro/A: confirma      "
     "F1/Esc/B: cierra"},
    // ---- 3DO soundtrack import
    {"Questo non è il disco 3DO di Zandorax", "This is not the 3DO Zandorax disc",
     "Este não é o disco 3DO de Zandorax", "Este no es el disco 3DO de Zandorax"},
    {"Importazione 3DO: %d di %d brani...", "3DO import: %d of %d tracks...",
     "Importando 3DO: %d de %d faixas...", "Importando 3DO: %d de %d pistas..."},
    {"Colonna sonora 3DO importata: scegli 3DO in Musica e riavvia",
     "3DO soundtrack imported: choose 3DO in Music and restart",
     "Trilha sonora do 3DO importada: escolha 3DO em Música e reinicie",
     "Banda sonora de 3DO importada: elige 3DO en Música y reinicia"},
    {"%s: saltato", "%s: skipped", "%s: ignorado", "%s: omitido"},
    // ---- move-list panels
    {"MOSSE SPECIALI", "SPECIAL MOVES", "GOLPES ESPECIAIS", "MOVIMIENTOS ESPECIALES"},
    {"TRUCCHI E CONSIGLI", "TIPS & TRICKS", "DICAS E TRUQUES", "TRUCOS Y CONSEJOS"},
    {"[←] = tieni premuto 2 secondi (carica). P = pugno, K = calcio. Le mosse con 3 pugni o 3 calci "
     "richiedono solo medio + forte.",
     "[←] = hold 2 seconds (charge). P = punch, K = kick. Moves with 3 punches or 3 kicks only need "
     "medium + heavy.",
     "[←] = segure 2 segundos (carga). P = soco, K = chute. Golpes com 3 socos ou 3 chutes só precisam "
     "de médio + forte.",
     "[←] = mantén 2 segundos (carga). P = puñetazo, K = patada. Los movimientos con 3 puñetazos o 3 "
     "patadas solo necesitan medio + fuerte."},
    {"Versione Super (ZNDR): niente Super Combo, alcune mosse sono diverse.",
     "Super version (ZNDR): no Super Combo, some moves are different.",
     "Versão Super (ZNDR): sem Super Combo, alguns golpes são diferentes.",
     "Versión Super (ZNDR): sin Super Combo, algunos movimientos son distintos."},
    // ---- start-up and setup
    {"Questa versione di ZANDORAX.EXE non è supportata (%ld byte, CRC32 %08X).\nSupportate: CD originale 1.0 "
     "e patch 1.5.",
     "This ZANDORAX.EXE build is not supported (%ld bytes, CRC32 %08X).\nSupported: original CD 1.0 and "
     "patch "
     "1.5.",
     "Esta versão de ZANDORAX.EXE não é suportada (%ld bytes, CRC32 %08X).\nSuportadas: CD original 1.0 e "
     "patch 1.5.",
     "Esta versión de ZANDORAX.EXE no es compatible (%ld bytes, CRC32 %08X).\nCompatibles: CD original 1.0 y "
     "parche 1.5."},
    {"ZNDRX - Installazione", "ZNDRX - Setup", "ZNDRX - Instalação", "ZNDRX - Instalación"},
    {"Serve il tuo CD originale di Zandorax (PC, Orvane 1995).\n\nScegli l'immagine del disco (.cue, .mds, "
     ".ccd, .nrg, .iso...). Il gioco verrà preparato nella cartella del loader.\n\nSe hai già una cartella "
     "con il gioco installato (anche con la patch 1.5), premi Annulla nella finestra successiva.",
     "You need your original Zandorax CD (PC, Orvane 1995).\n\nChoose the disc image (.cue, .mds, .ccd, "
     ".nrg, .iso...). The game will be prepared inside the loader folder.\n\nIf you already have a folder "
     "with the game installed (also with patch 1.5), press Cancel in the next window.",
     "Você precisa do seu CD original de Zandorax (PC, Orvane 1995).\n\nEscolha a imagem do disco (.cue, "
     ".mds, .ccd, .nrg, .iso...). O jogo será preparado dentro da pasta do loader.\n\nSe você já tem uma "
     "pasta com o jogo instalado (também com o patch 1.5), aperte Cancelar na próxima janela.",
     "Necesitas tu CD original de Zandorax (PC, Orvane 1995).\n\nElige la imagen del disco (.cue, .mds, "
     ".ccd, .nrg, .iso...). El juego se preparará dentro de la carpeta del loader.\n\nSi ya tienes una "
     "carpeta con el juego instalado (también con el parche 1.5), pulsa Cancelar en la siguiente ventana."},
    {"Scegli l'immagine del CD", "Choose the CD image", "Escolha a imagem do CD", "Elige la imagen del CD"},
    {"Immagini disco", "Disc images", "Imagens de disco", "Imágenes de disco"},
    {"Tutti i file", "All files", "Todos os arquivos", "Todos los archivos"},
    {"Vuoi usare una cartella con il gioco già installato?",
     "Do you want to use a folder with the game already installed?",
     "Deseja usar uma pasta com o jogo já instalado?",
     "¿Quieres usar una carpeta con el juego ya instalado?"},
    {"Scegli la cartella che contiene ZANDORAX.EXE", "Choose the folder that contains ZANDORAX.EXE",
     "Escolha a pasta que contém ZANDORAX.EXE", "Elige la carpeta que contiene ZANDORAX.EXE"},
    {"La musica del gioco è sul CD. Vuoi scegliere anche l'immagine del CD per avere la musica?",
     "The game music is on the CD. Do you also want to choose the CD image to get the music?",
     "A música do jogo está no CD. Deseja escolher também a imagem do CD para ter a música?",
     "La música del juego está en el CD. ¿Quieres elegir también la imagen del CD para tener la música?"},
    {"Lettura dell'immagine del disco...", "Reading the disc image...", "Lendo a imagem do disco...",
     "Leyendo la imagen del disco..."},
    {"Estrazione dei file del gioco: %d di %d", "Extracting game files: %d of %d",
     "Extraindo os arquivos do jogo: %d de %d", "Extrayendo los archivos del juego: %d de %d"},
    {"Preparazione delle tracce audio: %d di %d", "Preparing audio tracks: %d of %d",
     "Preparando as faixas de áudio: %d de %d", "Preparando las pistas de audio: %d de %d"},
    {"Copia dei file del gioco: %d", "Copying game files: %d", "Copiando os arquivos do jogo: %d",
     "Copiando los archivos del juego: %d"},
    {"Applicazione delle patch ufficiali (cartella patches)...",
     "Applying the official patches (patches folder)...", "Aplicando os patches oficiais (pasta patches)...",
     "Aplicando los parches oficiales (carpeta patches)..."},
    {"Installazione completata (%s). Buon divertimento!", "Setup complete (%s). Have fun!",
     "Instalação concluída (%s). Divirta-se!", "Instalación completada (%s). ¡Que te diviertas!"},
    {"Installazione completata (%s), ma senza musica: nessuna traccia audio trovata.",
     "Setup complete (%s), but without music: no audio tracks found.",
     "Instalação concluída (%s), mas sem música: nenhuma faixa de áudio encontrada.",
     "Instalación completada (%s), pero sin música: no se encontraron pistas de audio."},
    {"Installazione non riuscita:\n%s", "Setup failed:\n%s", "A instalação falhou:\n%s",
     "La instalación ha fallado:\n%s"},
    {"impossibile aprire %s", "cannot open %s", "não é possível abrir %s", "no se puede abrir %s"},
    {"formato immagine non riconosciuto: %s", "unrecognised image format: %s",
     "formato de imagem não reconhecido: %s", "formato de imagen no reconocido: %s"},
    {"l'immagine non ha una traccia dati", "the image has no data track", "a imagem não tem trilha de dados",
     "la imagen no tiene pista de datos"},
    {"questo non sembra il CD di Zandorax (manca %s)", "this does not look like the Zandorax CD (%s missing)",
     "isto não parece o CD de Zandorax (falta %s)", "esto no parece el CD de Zandorax (falta %s)"},
    {"impossibile scrivere %s", "cannot write %s", "não é possível gravar %s", "no se puede escribir %s"},
    {"file system ISO9660 non valido", "invalid ISO9660 file system", "sistema de arquivos ISO9660 inválido",
     "sistema de archivos ISO9660 no válido"},
    {"L'installazione è già in corso in questa cartella. Attendi che finisca.",
     "The setup is already running in this folder. Please wait for it to finish.",
     "A instalação já está em andamento nesta pasta. Aguarde o término.",
     "La instalación ya está en curso en esta carpeta. Espera a que termine."},
};

// Tries the wanted column, then English, then the empty string, so the result is not null for any
// lang and any mix of null cells. row itself is read without a test: it must point at four cells.
// The result is one of the row's own pointers or a literal; nothing is copied, so it lives as long
// as the row's texts do and must not be freed.
const char *tr_cell(const char *const row[4], int lang) {
    // Brings any index into 0 to 3 before the row is read: -1 and 4 both become 1. Without it a
    // bad g_lang or argument would read a pointer from outside the row.
    int l = (lang >= 0 && lang < 4) ? lang : 1;
    const char *s = row[l];
    // A cell counts as missing when it is null or empty, and null must be tested first because *s
    // reads the text. For the row {"Ciao", "Hello", "", nullptr}, lang 0 gives "Ciao", while 2
    // (empty) and 3 (null) both go on to the English "Hello".
    if (s && *s) return s;
    // Also reached when English itself was asked for and its cell is null or empty; the answer is
    // then "". The other languages are not tried, so a row filled in Italian alone shows nothing
    // to a Spanish user.
    return row[1] ? row[1] : "";
}

// Returns the text as it stands in the table, with its placeholders unfilled: S_SAVE_INTO_SLOT
// comes back as "Save into slot %d" and the caller does the formatting, with arguments that match
// the row. The pointer refers to static text, so it can be kept, but must not be written to or
// freed.
const char *tr(int id) {
    // id is a plain int, so both ends need a test before it indexes g_str. S_COUNT is the number
    // of rows, not a row, and is refused as well. An unknown id gives "" instead of null, so the
    // result can go straight to code that expects a string.
    if (id < 0 || id >= S_COUNT) return "";
    // Rows are found by position alone, so a new StrId needs its row at the same place in g_str,
    // or later ids show their neighbour's text. Rows left out at the end are filled with null
    // pointers by the language, and tr_cell turns those into "". g_lang is read again on each
    // call: after it changes, the next tr gives the new language, while a pointer kept from before
    // still shows the old one. With g_lang 2, S_TAB_CHEATS gives "Truques".
    return tr_cell(g_str[id], g_lang);
}

// The ini value wins over the Windows language, which counts just when the ini gives no match.
// There is no error result: a missing, empty or misspelt ini value ends in the switch below, and
// each path returns an index from 0 to 3 that fits g_lang directly.
int lang_choose(const char *ini_value, unsigned langid) {
    // The null test is needed because text_ieq reads its first argument at once. The whole value
    // has to match: "ES" fails on the first three codes and returns 3, while "en-US" or " en" with
    // a leading space matches none. An empty value matches none either, as each code has two
    // letters.
    if (ini_value)
        for (int i = 0; i < 4; i++)
            if (text_ieq(ini_value, g_lang_codes[i])) return i;
    // A Windows language id keeps the region in the bits above the low ten, so the mask makes
    // regional variants of one language equal. Comparing the full id would need a case for each
    // country.
    switch (langid & 0x3FF) {
    // Italian of Italy (0x0410) and of Switzerland (0x0810) both leave 0x10 after the mask.
    case 0x10:
        return 0;
    // Brazil (0x0416) and Portugal (0x0816) both leave 0x16 and share the one Portuguese column.
    case 0x16:
        return 2;
    // Spain (0x0C0A) and Mexico (0x080A) both leave 0x0A. The case values are Windows numbers and
    // the returned ones are g_str columns; the two are unrelated, so neither can be worked out
    // from the other.
    case 0x0A:
        return 3;
    // English has no case of its own: 0x0409 leaves 0x09 and lands here, as do French (0x040C,
    // leaving 0x0C) and an id of 0. The same index 1 is the initial g_lang and the fallback column
    // in tr_cell, so a different default language would have to be changed in all three places.
    default:
        return 1;
    }
}
