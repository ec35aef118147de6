#!/usr/bin/env bash
# Installs ZOLVA for the current user from a build, so a DAW finds the plug-in and the
# plug-in finds its backend and instruments:
#   ~/.vst3/ZOLVA.vst3                       the VST3 plug-in
#   ~/.local/bin/ZOLVA, ~/.local/bin/zolva-backend
#   <app data>/Instruments/<category>/       the starter instrument library
#   <config>/systemd/user/zolva-backend.service, enabled and started when possible
# (<config> is $XDG_CONFIG_HOME or ~/.config; <app data> is <config>/Ostrelle/ZOLVA.)
#
#   scripts/install.sh [--build-dir DIR]     install (again: only what changed is copied)
#   scripts/install.sh --uninstall           remove what an install put there, nothing else
#
# A file the user keeps in the Instruments folder is never replaced or deleted, even when
# it has the name of a starter preset. What was installed is listed in a manifest
# (<data>/Ostrelle/ZOLVA/install-manifest.txt, <data> is $XDG_DATA_HOME or ~/.local/share)
# with each file's checksum; uninstall removes only listed files that are still unchanged.
set -euo pipefail
umask 077

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
mode=install
while [ $# -gt 0 ]; do
    case "$1" in
        --build-dir) build="$(cd "$2" && pwd)"; shift 2 ;;
        --uninstall) mode=uninstall; shift ;;
        -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "install.sh: unknown option $1" >&2; exit 2 ;;
    esac
done

config_home="${XDG_CONFIG_HOME:-$HOME/.config}"
data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
app_data="$config_home/Ostrelle/ZOLVA"
instruments="$app_data/Instruments"
bin_dir="$HOME/.local/bin"
vst3_dir="$HOME/.vst3"
unit_dir="$config_home/systemd/user"
unit_name="zolva-backend.service"
unit="$unit_dir/$unit_name"
manifest="$data_home/Ostrelle/ZOLVA/install-manifest.txt"

# The Release artefacts (scripts/build.sh), else those of whichever build type is there.
artefacts="$build/ZOLVA_artefacts/Release"
if [ ! -d "$artefacts" ]; then
    for other in "$build"/ZOLVA_artefacts/*/; do
        [ -d "$other/VST3" ] && artefacts="${other%/}" && break
    done
fi
bundle_src="$artefacts/VST3/ZOLVA.vst3"
standalone_src="$artefacts/Standalone/ZOLVA"
backend_src="$build/server/zolva-backend"
library_src="$build/instruments"

user_systemd() { systemctl --user show-environment >/dev/null 2>&1; }
checksum() { sha256sum "$1" | cut -d' ' -f1; }

# The manifest: one "<kind>\t<checksum or ->\t<path>" line each; kinds are file, bundle and
# dir (a folder the install created, removed again only when empty).
declare -A recorded=()
declare -a order=()
load_manifest() {
    [ -f "$manifest" ] || return 0
    local kind sum path
    while IFS=$'\t' read -r kind sum path; do
        [ -n "${path:-}" ] || continue
        recorded["$path"]="$kind"$'\t'"$sum"
        order+=("$path")
    done < "$manifest"
}
record() {   # kind checksum path
    [ -n "${recorded[$3]+x}" ] || order+=("$3")
    recorded["$3"]="$1"$'\t'"$2"
}
save_manifest() {
    make_dir 700 "$(dirname "$manifest")"
    local text="" path
    for path in "${order[@]}"; do
        [ -n "${recorded[$path]+x}" ] && text+="${recorded[$path]}"$'\t'"$path"$'\n'
    done
    # Written only when it changes, through a temporary file beside it.
    if [ "${text}x" != "$(cat "$manifest" 2>/dev/null; echo x)" ]; then
        printf '%s' "$text" > "$manifest.tmp"
        chmod 600 "$manifest.tmp"
        mv -f "$manifest.tmp" "$manifest"
    fi
}

# Creates a folder and each missing parent with the given mode, recording the ones made.
make_dir() {   # mode path
    local path="$2" missing=()
    while [ ! -d "$path" ]; do
        missing=("$path" "${missing[@]}")
        path="$(dirname "$path")"
    done
    for path in "${missing[@]}"; do
        mkdir -m "$1" "$path"
        record dir - "$path"
    done
}

# Copies a file into place through a temporary file beside it, unless it is already there.
put_file() {   # source target mode
    if [ -f "$2" ] && cmp -s "$1" "$2"; then
        [ "$(stat -c %a "$2")" = "$3" ] || chmod "$3" "$2"
    else
        cp "$1" "$2.zolva-new"
        chmod "$3" "$2.zolva-new"
        mv -f "$2.zolva-new" "$2"
        echo "  $2"
    fi
    record file "$(checksum "$2")" "$2"
}

install_all() {
    for f in "$bundle_src/Contents" "$standalone_src" "$backend_src" "$library_src/starter_library.txt"; do
        if [ ! -e "$f" ]; then
            echo "Building first (missing $f)"
            bash "$root/scripts/build.sh" ZOLVA_VST3 ZOLVA_Standalone zolva-backend zolva_starter_library
            break
        fi
    done

    load_manifest
    echo "Installing ZOLVA for ${USER:-$(id -un)}"

    # The plug-in: the bundle is ours as a whole, replaced when it differs.
    make_dir 755 "$vst3_dir"
    if ! diff -rq "$bundle_src" "$vst3_dir/ZOLVA.vst3" >/dev/null 2>&1; then
        rm -rf "$vst3_dir/ZOLVA.vst3.zolva-new"
        cp -R "$bundle_src" "$vst3_dir/ZOLVA.vst3.zolva-new"
        chmod -R u+rwX,go+rX "$vst3_dir/ZOLVA.vst3.zolva-new"
        rm -rf "$vst3_dir/ZOLVA.vst3"
        mv "$vst3_dir/ZOLVA.vst3.zolva-new" "$vst3_dir/ZOLVA.vst3"
        echo "  $vst3_dir/ZOLVA.vst3"
    fi
    record bundle - "$vst3_dir/ZOLVA.vst3"

    make_dir 755 "$bin_dir"
    put_file "$standalone_src" "$bin_dir/ZOLVA" 755
    put_file "$backend_src" "$bin_dir/zolva-backend" 755

    # The starter library, private like everything below the app-data folder. A file
    # already there stays unless it is one this install wrote and nobody has changed.
    local kept=0 category file name target entry
    make_dir 700 "$instruments"
    while IFS=$'\t' read -r category file _; do
        [ -n "$file" ] || continue
        make_dir 700 "$instruments/$category"
        target="$instruments/$file"
        if [ -e "$target" ]; then
            entry="${recorded[$target]:-}"
            if [ "$entry" != "file"$'\t'"$(checksum "$target")" ]; then
                kept=$((kept + 1))
                continue
            fi
        fi
        put_file "$library_src/$file" "$target" 600
    done < "$library_src/starter_library.txt"
    [ "$kept" -eq 0 ] || echo "  kept $kept file(s) of your own in $instruments with the names of starter presets"

    # The backend as a user service, so the plug-in in a DAW can reach it.
    make_dir 700 "$unit_dir"
    local unit_text
    unit_text="[Unit]
Description=ZOLVA local backend (accounts and song generation on 127.0.0.1:8787)

[Service]
Type=simple
ExecStart=\"${bin_dir//%/%%}/zolva-backend\" --port 8787
Restart=on-failure

[Install]
WantedBy=default.target"
    local unit_changed=0
    if [ ! -f "$unit" ] || [ "$(cat "$unit")" != "$unit_text" ]; then
        printf '%s\n' "$unit_text" > "$unit.zolva-new"
        chmod 644 "$unit.zolva-new"
        mv -f "$unit.zolva-new" "$unit"
        unit_changed=1
        echo "  $unit"
    fi
    record file "$(checksum "$unit")" "$unit"
    save_manifest

    if user_systemd; then
        local action=start
        [ "$unit_changed" -eq 0 ] || action=restart
        if systemctl --user daemon-reload && systemctl --user enable --quiet "$unit_name" \
            && systemctl --user "$action" "$unit_name"; then
            echo "The backend runs as the user service $unit_name."
        else
            echo "The user service $unit_name did not start; see: journalctl --user -u $unit_name"
        fi
    else
        echo "No systemd user session here: start the backend with"
        echo "  systemctl --user enable --now $unit_name"
        echo "once you are logged in to one, or run it directly:"
        echo "  \"$bin_dir/zolva-backend\" --port 8787 &"
    fi
    echo "Done: the plug-in is in $vst3_dir (rescan plug-ins in your host), the programs in $bin_dir,"
    echo "the starter instruments in $instruments."
}

uninstall_all() {
    load_manifest
    if [ "${#order[@]}" -eq 0 ]; then
        echo "Nothing installed (no $manifest)."
        return 0
    fi

    if [ -n "${recorded[$unit]+x}" ]; then
        if user_systemd; then
            systemctl --user disable --now --quiet "$unit_name" 2>/dev/null || true
        fi
        if [ -L "$unit_dir/default.target.wants/$unit_name" ]; then
            rm -f "$unit_dir/default.target.wants/$unit_name"
        fi
    fi

    local i path kind sum folders=()
    for (( i = ${#order[@]} - 1; i >= 0; i-- )); do
        path="${order[$i]}"
        IFS=$'\t' read -r kind sum <<< "${recorded[$path]}"
        case "$kind" in
            file)
                if [ -f "$path" ] && [ "$(checksum "$path")" = "$sum" ]; then
                    rm -f "$path"
                elif [ -e "$path" ]; then
                    echo "  kept $path (changed since it was installed)"
                fi ;;
            bundle) rm -rf "$path" ;;
            dir) folders+=("$path") ;;
        esac
    done
    rm -f "$manifest"

    # Folders the install made, children before their parents (the reverse of the order
    # they were made in); only empty ones go.
    for path in "${folders[@]}"; do
        if [ -d "$path" ]; then
            rmdir "$path" 2>/dev/null || true
        fi
    done
    if user_systemd; then
        systemctl --user daemon-reload || true
    fi
    echo "ZOLVA uninstalled; your own files, takes and account data are where they were."
}

if [ "$mode" = uninstall ]; then
    uninstall_all
else
    install_all
fi
