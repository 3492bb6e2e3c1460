// Icons drawn by their names in the icon set. Only the names the program uses
// are bundled; a panel adds its own here.
import {
  Activity, AppWindow, ArrowDown, ArrowDownToLine, ArrowLeftRight, ArrowUp, Bell, BellOff, BellRing, Bot,
  BrainCircuit, Calendar, CalendarDays, Camera, Check, ChevronDown, ChevronRight, Clipboard,
  ClipboardCheck, ClipboardList, ClipboardPaste, Clock3, Cloud, CloudSun, Copy, EighthNote, EyeOff,
  FileArchive, Gamepad2, Hand, HardDrive, Languages, Leaf, ListTodo, LogOut, MessageCircle, Mic,
  Move, Puzzle, Scissors, Search, Server, Settings, SquareDashedText, SquareTerminal, Timer, Trash2,
  Video, Volume1, Volume2, VolumeX, Wifi, X, type LucideIcon,
} from "lucide-react";
import {
  BatteryCharging, BatteryMedium, CloudOff, Cpu, FolderOpen, MemoryStick, Network, RefreshCw, Sparkles, Usb,
} from "lucide-react";
import { CornerDownLeft, File, Folder, History, Zap } from "lucide-react";
import {
  ChevronLeft, Circle, CircleCheck, CloudDrizzle, CloudFog, CloudLightning, CloudRain, CloudSnow,
  Droplets, Flag, Moon, Pause, Play, Plus, RefreshCw, RotateCcw, Sun, Wind,
} from "lucide-react";
import { Eye, Gauge, Info, Layers, LayoutGrid, Palette, Shield, Sparkles } from "lucide-react";

const icons: Record<string, LucideIcon> = {
  activity: Activity,
  "app-window": AppWindow,
  "arrow-down": ArrowDown,
  "arrow-down-to-line": ArrowDownToLine,
  "arrow-left-right": ArrowLeftRight,
  "arrow-up": ArrowUp,
  bell: Bell,
  "bell-off": BellOff,
  "bell-ring": BellRing,
  bot: Bot,
  "brain-circuit": BrainCircuit,
  calendar: Calendar,
  "calendar-days": CalendarDays,
  camera: Camera,
  check: Check,
  "chevron-down": ChevronDown,
  "chevron-right": ChevronRight,
  clipboard: Clipboard,
  "clipboard-check": ClipboardCheck,
  "clipboard-list": ClipboardList,
  "clipboard-paste": ClipboardPaste,
  "clock-3": Clock3,
  cloud: Cloud,
  "cloud-sun": CloudSun,
  copy: Copy,
  "eighth-note": EighthNote,
  "eye-off": EyeOff,
  "file-archive": FileArchive,
  "gamepad-2": Gamepad2,
  hand: Hand,
  "hard-drive": HardDrive,
  languages: Languages,
  leaf: Leaf,
  "list-todo": ListTodo,
  "log-out": LogOut,
  "message-circle": MessageCircle,
  mic: Mic,
  move: Move,
  puzzle: Puzzle,
  scissors: Scissors,
  search: Search,
  server: Server,
  settings: Settings,
  "square-dashed-text": SquareDashedText,
  "square-terminal": SquareTerminal,
  timer: Timer,
  "trash-2": Trash2,
  video: Video,
  "volume-1": Volume1,
  "volume-2": Volume2,
  "volume-x": VolumeX,
  wifi: Wifi,
  x: X,
  // settings sections and rows
  eye: Eye,
  gauge: Gauge,
  info: Info,
  layers: Layers,
  "layout-grid": LayoutGrid,
  palette: Palette,
  shield: Shield,
  sparkles: Sparkles,
  "battery-charging": BatteryCharging,
  "battery-medium": BatteryMedium,
  "cloud-off": CloudOff,
  cpu: Cpu,
  "folder-open": FolderOpen,
  "memory-stick": MemoryStick,
  network: Network,
  "refresh-cw": RefreshCw,
  sparkles: Sparkles,
  usb: Usb,
  // terminal completion kinds
  "corner-down-left": CornerDownLeft,
  file: File,
  folder: Folder,
  history: History,
  zap: Zap,
  "chevron-left": ChevronLeft,
  circle: Circle,
  "circle-check": CircleCheck,
  "cloud-drizzle": CloudDrizzle,
  "cloud-fog": CloudFog,
  "cloud-lightning": CloudLightning,
  "cloud-rain": CloudRain,
  "cloud-snow": CloudSnow,
  droplets: Droplets,
  flag: Flag,
  moon: Moon,
  pause: Pause,
  play: Play,
  plus: Plus,
  "refresh-cw": RefreshCw,
  "rotate-ccw": RotateCcw,
  sun: Sun,
  wind: Wind,
};

export interface IconProps {
  name: string;
  size?: number;
  strokeWidth?: number;
  color?: string;
  className?: string;
}

export function Icon({ name, size = 16, strokeWidth = 2, color, className }: IconProps) {
  const Glyph = icons[name];
  if (!Glyph) return null;
  return <Glyph size={size} strokeWidth={strokeWidth} color={color} className={className} aria-hidden />;
}
